// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

#include <QCoroTask>
#include <QString>

#include "features/projects/logic/project_flow_types.h"
#include "features/projects/logic/project_replacement_coordinator.h"

namespace vesk::projects {

// The entry points of the requests that replace the open project. Each captures the replaced
// project's dirty flag and recovery path before any dialog or operation runs, so a Discard
// discards the package of the project that was open, never the new one's.
class MainScreenFlow {
public:
    struct Collaborators {
        std::function<bool()> projectDirty;
        // "" when the open project has no recovery package.
        std::function<QString()> recoveryPath;
        ProjectReplacementCoordinator::Chooser chooseDirtyDocument;
        ProjectReplacementCoordinator::Action saveProject;
        // Ignores "".
        std::function<void(const QString&)> discardRecoveryPath;
        ProjectReplacementCoordinator::Action newProject;
        std::function<QCoro::Task<bool>(QString path, ProjectOpenSource source)> openProject;
        // Asked before the project's own choice: may unsaved work outside the project (an
        // edited preset) go? False leaves everything as it was. Absent: nothing to ask.
        std::function<QCoro::Task<bool>()> releaseOtherDrafts;
    };

    MainScreenFlow(route::AppRouteState& route, Collaborators collaborators);

    // Each answers true when the open project was replaced.
    QCoro::Task<bool> newProject();
    QCoro::Task<bool> openPickedProject(QString path);
    QCoro::Task<bool> openRecentProject(QString path);
    QCoro::Task<bool> openPlatformProject(QString path);

    void completeStartup(bool opened) { _coordinator.completeStartup(opened); }
    void completeRecovery(RecoveryFlowResult result) { _coordinator.completeRecovery(result); }

private:
    QCoro::Task<bool> _replace(ProjectReplacementCoordinator::Action operation);
    QCoro::Task<bool> _open(QString path, ProjectOpenSource source);

    ProjectReplacementCoordinator _coordinator;
    Collaborators _collaborators;
};

}  // namespace vesk::projects
