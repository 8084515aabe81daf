// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include <QApplication>
#include <QMainWindow>

#include "main/app_entry.h"
#include "main/release_self_check.h"

int main(int argc, char** argv) {
    // Before any application object: the release self-check must run without a display.
    if (const std::optional<int> exitCode = vesk::runReleaseSelfCheck(argc, argv)) {
        return *exitCode;
    }
    const std::unique_ptr<QApplication> application = vesk::createApplication(argc, argv);

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Vesk Studio"));
    window.resize(1440, 900);
    window.setMinimumSize(1180, 720);

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    vesk::appMain(window, arguments);

    window.show();
    return QApplication::exec();
}
