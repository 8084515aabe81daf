// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QMainWindow>

namespace vesk::channel {
class Messenger;
class MethodChannel;
}  // namespace vesk::channel

namespace vesk::host {

class AppDelegate;
class ProjectMenu;

// The host's main window. Creates the host's ends of "veskstudio/project_open" (handed to the
// delegate) and "veskstudio/project_menu" (behind the project menu in its menu bar), and sends
// every way of closing it, Ctrl+Q included, through the delegate's quit handshake.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    static const QString kProjectOpenChannel;
    static const QString kProjectMenuChannel;

    MainWindow(AppDelegate& delegate, channel::Messenger& messenger, QWidget* parent = nullptr);
    ~MainWindow() override;

    ProjectMenu& projectMenu() const { return *_projectMenu; }

    void bringToFront();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    AppDelegate& _delegate;
    channel::MethodChannel* _projectOpenChannel;
    channel::MethodChannel* _projectMenuChannel;
    ProjectMenu* _projectMenu;
};

}  // namespace vesk::host
