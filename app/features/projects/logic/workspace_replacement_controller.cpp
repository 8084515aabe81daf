// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/projects/logic/workspace_replacement_controller.h"

#include <QPointer>

namespace vesk::projects {

QCoro::Task<bool> WorkspaceReplacementController::run(WorkspaceReplacementKind,
                                                      std::function<QCoro::Task<bool>()> action) {
    const QPointer<WorkspaceReplacementController> self(this);
    auto running = action();
    const bool replaced = co_await std::move(running);
    if (replaced && self) {
        ++self->_generation;
        self->notifyListeners();
    }
    co_return replaced;
}

}  // namespace vesk::projects
