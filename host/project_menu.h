// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QObject>
#include <QPointer>
#include <QVariant>

class QAction;
class QMenu;
class QMenuBar;

namespace vesk::channel {
class MethodChannel;
}

namespace vesk::host {

// The project menu in the window's menu bar, built by the user interface over
// "veskstudio/project_menu": "configure" rebuilds it from a title, an enabled flag and the
// labels of the six commands; "remove" takes it away; choosing an enabled command sends
// "invoke" with the command's id.
class ProjectMenu : public QObject {
    Q_OBJECT

public:
    ProjectMenu(QMenuBar& menuBar, channel::MethodChannel& channel, QObject* parent = nullptr);
    ~ProjectMenu() override;

    // False, with nothing changed, unless the arguments are a map with a text "title", a bool
    // "enabled" and a map "items" of texts holding every command id.
    bool configure(const QVariant& arguments);
    void remove();

    // The top-level entry in the menu bar, or null while there is no project menu.
    QAction* menuAction() const;

private:
    void invoke(QAction* action);

    QPointer<QMenuBar> _menuBar;
    QPointer<channel::MethodChannel> _channel;
    QPointer<QMenu> _menu;
};

}  // namespace vesk::host
