// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/shell/project_menu_bridge.h"

#include <QLoggingCategory>

#include "channel/method_channel.h"
#include "core/errors.h"
#include "core/task.h"
#include "features/shell/host_calls.h"
#include "l10n/app_strings.h"
#include "platform/host_call.h"

namespace vesk::shell {

namespace {

// Couples the host's project menu to the application's commands over one method channel. Outgoing
// messages go through `_send`; incoming "invoke" calls arrive in `_handleCall`, which turns the
// item's id into a callback. The enabled flag is both sent to the host and kept here, because a
// call is checked against it again on arrival. The host is answered at once for exit and for
// refused calls, and after the command's task for the others.
Q_LOGGING_CATEGORY(lcProjectMenu, "vesk.shell.project_menu")

// A menu update is never awaited; its failure goes to the error hook and the next one tries
// again.
void reportMenuFailure(std::exception_ptr failure) {
    qCWarning(lcProjectMenu).noquote()
        << "Error while updating the project menu:" << core::errorText(failure);
    core::reportUnhandled(failure);
}

}  // namespace

ProjectMenuBridge::ProjectMenuBridge(channel::MethodChannel& channel, Commands commands,
                                     bool enabled, QObject* parent)
    : QObject(parent), _channel(&channel), _commands(std::move(commands)), _enabled(enabled) {
    // Set before the first "configure" goes out, so an item chosen as soon as the menu is usable
    // finds its handler.
    takeHostCalls(channel, this, &ProjectMenuBridge::_handleCall);
    configure(enabled);
}

ProjectMenuBridge::~ProjectMenuBridge() {
    if (_channel) {
        // The handler's QPointer is cleared only in QObject's destructor, after `_commands` has
        // gone, so the handler has to be removed here.
        _channel->setMethodCallHandler({});
        _send(QStringLiteral("remove"), QVariant());
    }
}

QVariantMap ProjectMenuBridge::configuration(bool enabled) {
    const l10n::AppStrings strings = l10n::AppStrings::current();
    return {
        {QStringLiteral("title"), strings.file()},
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("items"),
         QVariantMap{
             {QStringLiteral("new"), strings.newProject()},
             {QStringLiteral("open"), strings.openProject()},
             {QStringLiteral("save"), strings.save()},
             {QStringLiteral("saveAs"), strings.saveAs()},
             {QStringLiteral("import"), strings.importImage()},
             {QStringLiteral("exit"), strings.exit()},
         }},
    };
}

void ProjectMenuBridge::configure(bool enabled) {
    _enabled = enabled;
    _send(QStringLiteral("configure"), configuration(enabled));
}

void ProjectMenuBridge::_send(const QString& method, const QVariant& argument) {
    if (_channel) {
        platform::notifyHost(*_channel, method, argument, &reportMenuFailure);
    }
}

void ProjectMenuBridge::_handleCall(const channel::MethodCall& call,
                                    const channel::MethodReply& reply) {
    if (call.method != QLatin1String("invoke")) {
        reply.success();
        return;
    }
    const QString id = call.arguments.toString();
    if (id == QLatin1String("exit")) {
        // Answered first, so the host does not wait on whatever `exit` does.
        reply.success();
        _commands.exit();
        return;
    }
    const std::function<QCoro::Task<void>()>* command =
        id == QLatin1String("new")      ? &_commands.newProject
        : id == QLatin1String("open")   ? &_commands.openProject
        : id == QLatin1String("save")   ? &_commands.saveProject
        : id == QLatin1String("saveAs") ? &_commands.saveProjectAs
        : id == QLatin1String("import") ? &_commands.importArtwork
                                        : nullptr;
    // An unknown id gives a null pointer and an unset callback is empty; calling the latter would
    // throw. `shellOnTop` itself is called unchecked, so it must be set.
    if (command == nullptr || !*command || !_enabled || !_commands.shellOnTop()) {
        reply.success();
        return;
    }
    // Both arguments are passed by value, so the task does not depend on the caller's `reply`
    // reference.
    core::spawn(runThenReply(*command, reply));
}

}  // namespace vesk::shell
