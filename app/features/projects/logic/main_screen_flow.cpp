// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/projects/logic/main_screen_flow.h"

namespace vesk::projects {

// The route is kept by reference and must outlive this object.
MainScreenFlow::MainScreenFlow(route::AppRouteState& route, Collaborators collaborators)
    : _coordinator(route), _collaborators(std::move(collaborators)) {}

QCoro::Task<bool> MainScreenFlow::_replace(ProjectReplacementCoordinator::Action operation) {
    // Both are read before the first wait, because the collaborators describe whichever project is
    // open when asked. Read after opening B over A, the path would be B's.
    const QString recoveryPath = _collaborators.recoveryPath();
    const bool dirty = _collaborators.projectDirty();
    // Holds its own copies of the function and the path, so running it later needs nothing from
    // this object.
    auto discard = [discardPath = _collaborators.discardRecoveryPath, recoveryPath] {
        discardPath(recoveryPath);
    };
    // Tasks are made before they are awaited: GCC 12 mishandles non-trivial temporaries inside
    // co_await expressions.
    if (_collaborators.releaseOtherDrafts) {
        // Runs before the unsaved-changes choice, so a refusal here ends the request with no
        // project dialog shown and nothing saved.
        auto release = _collaborators.releaseOtherDrafts();
        if (!co_await std::move(release)) {
            co_return false;
        }
    }
    auto replace =
        _coordinator.replaceDocument(_collaborators.chooseDirtyDocument, std::move(discard), dirty,
                                     std::move(operation), _collaborators.saveProject);
    co_return co_await std::move(replace);
}

// Wraps path and source into an action without arguments, the shape the coordinator takes. The
// action keeps copies because it runs only after the questions are answered.
QCoro::Task<bool> MainScreenFlow::_open(QString path, ProjectOpenSource source) {
    auto replace =
        _replace([open = _collaborators.openProject, path, source] { return open(path, source); });
    co_return co_await std::move(replace);
}

QCoro::Task<bool> MainScreenFlow::newProject() {
    auto replace = _replace(_collaborators.newProject);
    co_return co_await std::move(replace);
}

// The three open requests differ only in the source they hand to openProject.
QCoro::Task<bool> MainScreenFlow::openPickedProject(QString path) {
    auto open = _open(std::move(path), ProjectOpenSource::picked);
    co_return co_await std::move(open);
}

QCoro::Task<bool> MainScreenFlow::openRecentProject(QString path) {
    auto open = _open(std::move(path), ProjectOpenSource::recent);
    co_return co_await std::move(open);
}

QCoro::Task<bool> MainScreenFlow::openPlatformProject(QString path) {
    auto open = _open(std::move(path), ProjectOpenSource::platform);
    co_return co_await std::move(open);
}

}  // namespace vesk::projects
