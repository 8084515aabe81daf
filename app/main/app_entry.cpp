// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "main/app_entry.h"

#include <optional>

#include <QMainWindow>

#include "l10n/app_language.h"
#include "platform/interim_host_requests.h"
#include "screens/placeholder_page.h"

namespace vesk {

void appMain(QMainWindow& window, const HostChannels& channels, const QStringList& arguments) {
    Q_UNUSED(arguments);
    // Follows the system's language until the engine-stored preference is read.
    auto* language = new l10n::AppLanguage(&window);
    language->install(std::nullopt);
    window.setCentralWidget(new screens::PlaceholderPage(&window));
    // Until the main screen answers the host itself.
    new platform::InterimHostRequests(*channels.projectOpen, &window);
}

}  // namespace vesk
