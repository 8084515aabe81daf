// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/projects/logic/workspace_replacement_controller.h"

#include <QPointer>

namespace vesk::projects {

QCoro::Task<bool> WorkspaceReplacementController::run(WorkspaceReplacementKind,
                                                      std::function<QCoro::Task<bool>()> action) {
    // The controller may be destroyed while the action runs. The caller still gets the result, but
    // nothing is counted or announced.
    const QPointer<WorkspaceReplacementController> self(this);
    auto running = action();
    const bool replaced = co_await std::move(running);
    if (replaced && self) {
        // Raised before notifying, so listeners read the new number.
        ++self->_generation;
        self->notifyListeners();
    }
    co_return replaced;
}

// The connection has no receiver object to end it, and its callback uses this binding, so
// dispose() has to cut it.
WorkspaceReplacementReloadBinding::WorkspaceReplacementReloadBinding(
    WorkspaceReplacementController& controller, std::function<void()> reload,
    Schedule scheduleAfterFrame)
    : _reload(std::move(reload))
    , _scheduleAfterFrame(std::move(scheduleAfterFrame))
    , _listener(QObject::connect(&controller, &WorkspaceReplacementController::changed,
                                 [this] { _onReplacement(); })) {}

WorkspaceReplacementReloadBinding::~WorkspaceReplacementReloadBinding() {
    dispose();
}

void WorkspaceReplacementReloadBinding::dispose() {
    if (_latch->disposed) {
        return;
    }
    // The flag stops a reload already scheduled, and the disconnect stops new ones.
    _latch->disposed = true;
    QObject::disconnect(_listener);
}

// Three replacements before the frame schedule one reload: the first sets pending and the others
// return.
void WorkspaceReplacementReloadBinding::_onReplacement() {
    if (_latch->pending) {
        return;
    }
    _latch->pending = true;
    _scheduleAfterFrame([latch = _latch, reload = _reload] {
        // Cleared before reloading, so a replacement announced during the reload schedules
        // another.
        latch->pending = false;
        if (!latch->disposed) {
            reload();
        }
    });
}

}  // namespace vesk::projects
