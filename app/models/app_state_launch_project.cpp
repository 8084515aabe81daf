// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The project named at launch, opened once the engine is ready.
#include <utility>

#include "core/errors.h"
#include "ffi/rip_ffi_wrapper.h"
#include "models/app_state.h"

namespace vesk::models {

bool AppState::_isWorkerNotReadyError(const QString& text) {
    const QString lower = text.toLower();
    return lower.contains(u"driver options are not ready") ||
           (lower.contains(u"print worker") && lower.contains(u"not ready"));
}

QCoro::Task<void> AppState::_openPendingStartupProject(QPointer<AppState> self) {
    if (!self || !self->_pendingStartupProject || self->_openingStartupProject) {
        co_return;
    }
    self->_openingStartupProject = true;
    const QString path = *self->_pendingStartupProject;
    QString text;
    try {
        text = co_await self->_ffi.openProjectAsync(path);
    } catch (...) {
        text = core::errorText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    AppState& state = *self;
    state._openingStartupProject = false;
    if (!state._isInitialized) {
        co_return;
    }
    if (!text.isEmpty()) {
        // The worker went away again while the file was loading: try once it is back.
        if (_isWorkerNotReadyError(text) && !state._runtimeAllowsWork()) {
            co_return;
        }
        state._pendingStartupProject.reset();
        // Shown to the user by the main screen, not as a poll error that clears itself.
        state._startupProjectError = text;
    } else {
        state._pendingStartupProject.reset();
        state._startupProjectOpened = true;
        state._startupProjectError.reset();
        state._projectReplaced();
        state._refreshProjectState(true, false);
        state._refreshRecentProjects();
    }
    state.notifyListeners();
}

std::optional<QString> AppState::takeStartupProjectError() {
    return std::exchange(_startupProjectError, std::nullopt);
}

}  // namespace vesk::models
