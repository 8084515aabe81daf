// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "main/app_entry.h"

#include <optional>

#include <QMainWindow>

#include "l10n/app_language.h"
#include "screens/placeholder_page.h"

namespace vesk {

void appMain(QMainWindow& window, const QStringList& arguments) {
    Q_UNUSED(arguments);
    // Follows the system's language until the engine-stored preference is read.
    auto* language = new l10n::AppLanguage(&window);
    language->install(std::nullopt);
    window.setCentralWidget(new screens::PlaceholderPage(&window));
}

}  // namespace vesk
