// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/projects/logic/project_replacement_coordinator.h"

#include <QPointer>

#include "features/route/app_route_state.h"

namespace vesk::projects {

// The functions are taken by value, so they stay alive in the coroutine across each wait.
QCoro::Task<bool> ProjectReplacementCoordinator::replaceDocument(
    Chooser chooser, std::function<void()> discardReplaced, bool dirty, Action operation,
    Action save) {
    // The coordinator may go with its screen while this waits; the route lives at the root.
    const QPointer<route::AppRouteState> route(&_route);
    bool discard = false;
    // A project without unsaved changes goes straight to the operation, and its recovery package
    // is not discarded here.
    if (dirty) {
        auto choose = chooser();
        const DirtyDocumentChoice choice = co_await std::move(choose);
        if (choice == DirtyDocumentChoice::cancel) {
            co_return false;
        }
        if (choice == DirtyDocumentChoice::save) {
            auto saving = save();
            const bool saved = co_await std::move(saving);
            if (!saved) {
                co_return false;
            }
        } else {
            // Only noted for now. Discarding at once would lose the recovery package even if the
            // operation then failed and the old project stayed open.
            discard = true;
        }
    }
    auto replacing = operation();
    const bool replaced = co_await std::move(replacing);
    if (!replaced) {
        co_return false;
    }
    if (discard && discardReplaced) {
        discardReplaced();
    }
    // Null once the route is destroyed; the answer is still true, since the project was replaced.
    if (route) {
        route->showWorkspace();
    }
    co_return true;
}

void ProjectReplacementCoordinator::completeStartup(bool opened) {
    if (opened) {
        _route.showWorkspace();
    }
}

// A failed or discarded recovery leaves the route where it is.
void ProjectReplacementCoordinator::completeRecovery(RecoveryFlowResult result) {
    if (result == RecoveryFlowResult::restored) {
        _route.showWorkspace();
    }
}

}  // namespace vesk::projects
