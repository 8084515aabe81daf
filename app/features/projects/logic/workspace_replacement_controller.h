// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>
#include <memory>

#include <QCoroTask>

#include "core/observable.h"

namespace vesk::projects {

enum class WorkspaceReplacementKind { newProject, openProject, recoveryRestore };

// Tells the workspace that the open project was replaced, so it reloads what it shows. The
// generation counts the replacements.
class WorkspaceReplacementController : public core::Observable {
    Q_OBJECT

public:
    explicit WorkspaceReplacementController(QObject* parent = nullptr) : Observable(parent) {}

    int generation() const noexcept { return _generation; }

    // Awaits the action; true raises the generation and notifies, false changes nothing.
    // Errors of the action pass through.
    QCoro::Task<bool> run(WorkspaceReplacementKind kind, std::function<QCoro::Task<bool>()> action);

private:
    int _generation = 0;
};

// Reloads the workspace once after the next frame for any number of replacements announced
// before it; a replacement after that reload schedules the next one.
class WorkspaceReplacementReloadBinding {
public:
    using Schedule = std::function<void(std::function<void()>)>;

    WorkspaceReplacementReloadBinding(WorkspaceReplacementController& controller,
                                      std::function<void()> reload, Schedule scheduleAfterFrame);
    ~WorkspaceReplacementReloadBinding();
    WorkspaceReplacementReloadBinding(const WorkspaceReplacementReloadBinding&) = delete;
    WorkspaceReplacementReloadBinding& operator=(const WorkspaceReplacementReloadBinding&) = delete;

    // Stops listening; a reload already scheduled no longer runs.
    void dispose();

private:
    void _onReplacement();

    // Shared with the scheduled action, which may outlive the binding.
    struct Latch {
        bool pending = false;
        bool disposed = false;
    };

    std::function<void()> _reload;
    Schedule _scheduleAfterFrame;
    std::shared_ptr<Latch> _latch = std::make_shared<Latch>();
    QMetaObject::Connection _listener;
};

}  // namespace vesk::projects
