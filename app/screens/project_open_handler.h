// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <deque>
#include <functional>

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include "channel/method_channel.h"
#include "core/scheduler.h"

namespace vesk::screens {

// The main screen's answers to the host on "veskstudio/project_open". "requestExit" runs the
// close sequence; "openProject" opens the project through the project flows, one at a time in
// arrival order, once the application has initialised (looking again every 50 ms, and giving
// up when initialisation failed). Each call is answered when its work has ended. Sends "ready"
// when installed, so the host starts delivering.
class ProjectOpenHandler : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        // The engine controller exists.
        std::function<bool()> initialized;
        // Initialisation ended in failure; nothing will open any more.
        std::function<bool()> initializationFailed;
        // Neither closing nor in the middle of a close sequence.
        std::function<bool()> acceptsProjects;
        std::function<QCoro::Task<void>(QString path)> openProject;
        std::function<QCoro::Task<void>()> requestClose;
    };

    static constexpr core::Duration kInitializationPoll{50};

    ProjectOpenHandler(core::Scheduler& scheduler, channel::MethodChannel& channel, Hooks hooks,
                       QObject* parent = nullptr);
    // Takes its handler off the channel; calls waiting are answered.
    ~ProjectOpenHandler() override;

private:
    void _handleCall(const channel::MethodCall& call, const channel::MethodReply& reply);
    static QCoro::Task<void> _drainOpens(QPointer<ProjectOpenHandler> self);

    core::Scheduler& _scheduler;
    QPointer<channel::MethodChannel> _channel;
    Hooks _hooks;
    std::deque<std::pair<QString, channel::MethodReply>> _opens;
    bool _draining = false;
};

}  // namespace vesk::screens
