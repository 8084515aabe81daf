// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "main/app_entry.h"

#include <QMainWindow>

#include "screens/placeholder_page.h"

namespace vesk {

void appMain(QMainWindow& window, const QStringList& arguments) {
    Q_UNUSED(arguments);
    window.setCentralWidget(new screens::PlaceholderPage(&window));
}

}  // namespace vesk
