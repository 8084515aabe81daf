// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

#include <QCoroTask>

#include "features/projects/logic/project_flow_types.h"

namespace vesk::route {
class AppRouteState;
}

namespace vesk::projects {

// The decision around replacing the open project: the unsaved-changes choice, the operation,
// the clean-up of the replaced project's recovery package and the switch to the workspace.
class ProjectReplacementCoordinator {
public:
    using Chooser = std::function<QCoro::Task<DirtyDocumentChoice>()>;
    using Action = std::function<QCoro::Task<bool>()>;

    explicit ProjectReplacementCoordinator(route::AppRouteState& route) : _route(route) {}

    // With unsaved changes the chooser decides first: cancel, or a save that does not succeed,
    // answers false. The operation answering false leaves everything as it was, the replaced
    // project's recovery package included; after a successful one a Discard choice discards
    // that package and the route shows the workspace.
    QCoro::Task<bool> replaceDocument(Chooser chooser, std::function<void()> discardReplaced,
                                      bool dirty, Action operation, Action save);

    // A launch project that opened shows the workspace.
    void completeStartup(bool opened);
    // A restored recovery package shows the workspace.
    void completeRecovery(RecoveryFlowResult result);

private:
    route::AppRouteState& _route;
};

}  // namespace vesk::projects
