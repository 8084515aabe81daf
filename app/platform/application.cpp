// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "platform/application.h"

#include "core/task.h"

namespace vesk::platform {

// Gives Qt the application's identity, which QStandardPaths and default QSettings build on, and
// makes event delivery the last stop for exceptions. QApplication keeps the reference to argc, so
// it must outlive this object.
Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("Vesk Studio"));
    setApplicationVersion(QStringLiteral(VESK_VERSION));
    setOrganizationName(QStringLiteral("Vesk Studio"));
    setDesktopFileName(QStringLiteral("vesk-studio"));
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        core::reportUnhandled(std::current_exception());
        // The failed event counts as unhandled, and the event loop carries on.
        return false;
    }
}

}  // namespace vesk::platform
