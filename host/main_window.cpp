// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "host/main_window.h"

#include <QCloseEvent>
#include <QMenuBar>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>

#include "channel/method_channel.h"
#include "host/app_delegate.h"
#include "host/project_menu.h"

namespace vesk::host {

// Builds the host's main window and keeps it from closing on its own. The constructor creates the
// host ends of both channels, gives one to the project menu and the other to the delegate, and
// fits the window to the screen. Ctrl+Q and the close event both lead to AppDelegate::requestQuit.
const QString MainWindow::kProjectOpenChannel = QStringLiteral("veskstudio/project_open");
const QString MainWindow::kProjectMenuChannel = QStringLiteral("veskstudio/project_menu");

MainWindow::MainWindow(AppDelegate& delegate, channel::Messenger& messenger, QWidget* parent)
    : QMainWindow(parent)
    , _delegate(delegate)
    , _projectOpenChannel(new channel::MethodChannel(kProjectOpenChannel, messenger,
                                                     channel::Messenger::Side::Host, this))
    , _projectMenuChannel(new channel::MethodChannel(kProjectMenuChannel, messenger,
                                                     channel::Messenger::Side::Host, this))
    , _projectMenu(new ProjectMenu(*menuBar(), *_projectMenuChannel, this)) {
    setWindowTitle(QStringLiteral("Vesk Studio"));
    setMinimumSize(1180, 720);
    // The preferred size, within the screen it opens on: a larger window would start partly
    // off screen.
    QSize size(1440, 900);
    // There may be no screen, in which case the preferred size stands.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        size = size.boundedTo(screen->availableGeometry().size());
    }
    // The minimum wins over the screen: with 1024 by 700 available, the window still becomes 1180
    // by 720.
    resize(size.expandedTo(minimumSize()));
    _delegate.attachProjectOpenChannel(_projectOpenChannel);

    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    // Lets the shortcut work while another window of the application is active.
    quit->setContext(Qt::ApplicationShortcut);
    connect(quit, &QShortcut::activated, &_delegate, &AppDelegate::requestQuit);
}

MainWindow::~MainWindow() = default;

void MainWindow::bringToFront() {
    // Raising alone would leave a minimised window minimised.
    if (isMinimized()) {
        showNormal();
    }
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window closes only when the whole application ends, after the handshake.
    event->ignore();
    _delegate.requestQuit();
}

}  // namespace vesk::host
