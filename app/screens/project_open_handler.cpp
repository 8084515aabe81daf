// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "screens/project_open_handler.h"

#include <QLoggingCategory>

#include "core/errors.h"
#include "core/task.h"
#include "features/shell/host_calls.h"

namespace vesk::screens {

namespace {

// Turns the host's calls into hook calls and answers each one when its work ends. An exit request
// starts at once, whereas project paths join a queue that a single coroutine empties from the
// front. That coroutine holds the handler through a QPointer and tests it again after each wait,
// because the handler can be destroyed while it is suspended.
Q_LOGGING_CATEGORY(lcHostRequests, "vesk.host.requests")

}  // namespace

ProjectOpenHandler::ProjectOpenHandler(core::Scheduler& scheduler, channel::MethodChannel& channel,
                                       Hooks hooks, QObject* parent)
    : QObject(parent), _scheduler(scheduler), _channel(&channel), _hooks(std::move(hooks)) {
    shell::takeHostCalls(channel, this, &ProjectOpenHandler::_handleCall);
    // The host holds back the projects it was asked to open until it hears this.
    channel.invokeMethod(QStringLiteral("ready"));
}

ProjectOpenHandler::~ProjectOpenHandler() {
    if (_channel) {
        _channel->setMethodCallHandler({});
    }
    // These calls never left the queue; one already taken out is answered by its own coroutine.
    for (auto& [path, reply] : _opens) {
        reply.success();
    }
}

void ProjectOpenHandler::_handleCall(const channel::MethodCall& call,
                                     const channel::MethodReply& reply) {
    if (call.method == QLatin1String("requestExit")) {
        core::spawn(shell::runThenReply(_hooks.requestClose, reply));
        return;
    }
    // Other methods, non-string arguments and projects arriving during a close are answered at
    // once without being queued.
    if (call.method != QLatin1String("openProject") ||
        call.arguments.typeId() != QMetaType::QString || !_hooks.acceptsProjects()) {
        reply.success();
        return;
    }
    _opens.emplace_back(call.arguments.toString(), reply);
    // A running drain will reach the new entry itself; a second one would open two projects at a
    // time.
    if (!_draining) {
        core::spawn(_drainOpens(this));
    }
}

QCoro::Task<void> ProjectOpenHandler::_drainOpens(QPointer<ProjectOpenHandler> self) {
    self->_draining = true;
    while (self && !self->_opens.empty()) {
        auto [path, reply] = std::move(self->_opens.front());
        self->_opens.pop_front();
        const shell::ReplyAtEnd atEnd{std::move(reply)};
        // Taken before the first wait, so the loop does not read it through a handler that may be
        // gone.
        core::Scheduler& scheduler = self->_scheduler;
        while (self && !self->_hooks.initialized() && !self->_hooks.initializationFailed()) {
            co_await scheduler.sleep(kInitializationPoll);
        }
        // Asked again because a close may have begun while this entry waited.
        if (!self || !self->_hooks.initialized() || !self->_hooks.acceptsProjects()) {
            qCInfo(lcHostRequests).noquote() << "Not opening" << path;
            continue;
        }
        std::exception_ptr failure;
        try {
            auto open = self->_hooks.openProject(path);
            co_await std::move(open);
        } catch (...) {
            failure = std::current_exception();
        }
        // A failed open is reported and the loop goes on to the next path.
        if (failure) {
            core::reportUnhandled(failure);
        }
    }
    if (self) {
        self->_draining = false;
    }
}

}  // namespace vesk::screens
