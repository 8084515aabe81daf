// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The project operations new, open, save and save as, and what follows each.
#include "ffi/rip_ffi_wrapper.h"
#include "models/app_state.h"

namespace vesk::models {

// Runs the project operations on the engine and then brings AppState's copies up to date. An empty
// text from the engine means success: only then does _projectReplaced or the cancelling of the
// recovery timer follow. _afterProjectOperation runs after failures too, so the fields show
// whatever state the engine was left in.
bool AppState::isProjectFilePath(const QString& path) {
    return path.toLower().endsWith(QStringLiteral(".veskstudio"));
}

QString AppState::projectDisplayName() const {
    // Both conditions are needed: a saved project that happens to carry the default name has a
    // path and keeps its name.
    const bool untitled =
        _projectPath.isEmpty() && (_projectName == ffi::RipFfiWrapper::newProjectName());
    return untitled ? QString() : _projectName;
}

void AppState::_projectReplaced() {
    // Waiting settings and a scheduled snapshot belong to the project just replaced; left alone,
    // they would reach the new one.
    _settings.discardRuntimeSettings();
    _recoveryScheduler.cancel();
    forgetEndedStatus();  // the last job's word was about the project gone
}

void AppState::_afterProjectOperation() {
    _refreshProjectState(true, false);
    _refreshRecentProjects();
}

void AppState::noteProjectChanged() {
    _refreshProjectState();
    _refreshRecentProjects();
}

QString AppState::newProject() {
    QString text = _ffi.newProject();
    if (text.isEmpty()) {
        _projectReplaced();
    }
    _afterProjectOperation();
    return text;
}

QCoro::Task<QString> AppState::openProjectAsync(QString path) {
    // This object can be destroyed while the coroutine is suspended, so self is tested again after
    // each wait before a member is touched.
    const QPointer<AppState> self(this);
    if (!_isInitialized) {
        co_return kProjectControllerNotInitialized;
    }
    co_await awaitRuntimeReady();
    if (!self || !self->_isInitialized) {
        co_return kProjectControllerNotInitialized;
    }
    QString text = co_await self->_ffi.openProjectAsync(path);
    if (!self) {
        co_return text;
    }
    if (text.isEmpty()) {
        self->_projectReplaced();
    }
    self->_afterProjectOperation();
    co_return text;
}

QString AppState::saveProject() {
    // The engine saves what it holds, so waiting settings must reach it first. A refusal ends the
    // save before any file is written.
    if (std::optional<QString> refusal = _settings.pushRuntimeSettings()) {
        return *refusal;
    }
    QString text = _ffi.saveProject();
    if (text.isEmpty()) {
        _recoveryScheduler.cancel();
    }
    _afterProjectOperation();
    return text;
}

QString AppState::saveProjectAs(const QString& path) {
    if (std::optional<QString> refusal = _settings.pushRuntimeSettings()) {
        return *refusal;
    }
    QString text = _ffi.saveProjectAs(path);
    if (text.isEmpty()) {
        _recoveryScheduler.cancel();
    }
    _afterProjectOperation();
    return text;
}

}  // namespace vesk::models
