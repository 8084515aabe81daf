// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

namespace vesk::channel {
class MethodChannel;
struct MethodCall;
class MethodReply;
}  // namespace vesk::channel

namespace vesk::shell {

// The application's side of the window's project menu over "veskstudio/project_menu". It tells
// the host the menu's title, labels and whether the project commands are enabled, and runs
// the command the operator chose there: "exit" always, the others only while enabled and while
// nothing lies above the shell.
class ProjectMenuBridge : public QObject {
    Q_OBJECT

public:
    struct Commands {
        std::function<QCoro::Task<void>()> newProject;
        std::function<QCoro::Task<void>()> openProject;
        std::function<QCoro::Task<void>()> saveProject;
        std::function<QCoro::Task<void>()> saveProjectAs;
        std::function<QCoro::Task<void>()> importArtwork;
        std::function<void()> exit;
        // Whether the shell is the topmost thing now (no dialog or menu above it).
        std::function<bool()> shellOnTop;
    };

    // Takes the channel's calls from the host and sends the first "configure".
    ProjectMenuBridge(channel::MethodChannel& channel, Commands commands, bool enabled,
                      QObject* parent = nullptr);
    // Gives the channel's calls back, then has the host remove the menu.
    ~ProjectMenuBridge() override;

    // Sends "configure" with the full payload each time, changed or not.
    void configure(bool enabled);
    // The "configure" argument in the current language.
    static QVariantMap configuration(bool enabled);

private:
    void _handleCall(const channel::MethodCall& call, const channel::MethodReply& reply);
    void _send(const QString& method, const QVariant& argument);

    QPointer<channel::MethodChannel> _channel;
    Commands _commands;
    bool _enabled = false;
};

}  // namespace vesk::shell
