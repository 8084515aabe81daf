// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "screens/app_state_document.h"

#include "models/app_state.h"

namespace vesk::screens {

// Passes the project flows' requests on to the application state, which holds the open project,
// its changed flag and its recovery package. Nothing is cached here, so an answer reflects the
// state at the time of the call.
void AppStateDocument::noteProjectChanged() {
    _state.noteProjectChanged();
}

bool AppStateDocument::projectDirty() const {
    return _state.projectDirty();
}

QString AppStateDocument::projectPath() const {
    return _state.projectPath();
}

// The display name may be empty; the window title then shows the "untitled" text instead.
QString AppStateDocument::projectName() const {
    return _state.projectDisplayName();
}

QString AppStateDocument::currentProjectRecoveryPath() const {
    return _state.currentProjectRecoveryPath();
}

void AppStateDocument::discardRecoveryPath(const QString& recoveryPath) {
    _state.discardRecoveryPath(recoveryPath);
}

void AppStateDocument::discardOpenProjectRecovery() {
    _state.discardRecovery();
}

QString AppStateDocument::newProject() {
    return _state.newProject();
}

QCoro::Task<QString> AppStateDocument::openProject(QString path) {
    // Hands back the state's own task, so no second coroutine is needed here.
    return _state.openProjectAsync(std::move(path));
}

QString AppStateDocument::saveProject() {
    return _state.saveProject();
}

QString AppStateDocument::saveProjectAs(const QString& path) {
    return _state.saveProjectAs(path);
}

}  // namespace vesk::screens
