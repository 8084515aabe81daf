// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The engine's runtime readiness, followed by callback and by a poll, and the waits for it.
#include <utility>

#include "core/errors.h"
#include "ffi/rip_ffi_wrapper.h"
#include "models/app_state.h"

namespace vesk::models {

// Follows the engine's readiness and holds back work until it is ready or degraded. The engine's
// callback, the repeating poll and a manual retry all lead to _handleRuntimeReadinessChanged,
// which copies the state, starts the pending startup project and releases the waiters. Callers of
// awaitRuntimeReady share one waiter, which is replaced after it has been completed.
QCoro::Task<void> AppState::awaitRuntimeReady() {
    if (_runtimeAllowsWork()) {
        co_return;
    }
    if (!_runtimeReadyWaiter) {
        _runtimeReadyWaiter.emplace();
    }
    // A local copy, because _completeRuntimeReadyWait empties the member before the waiters
    // resume.
    const core::Completer<void> waiter = *_runtimeReadyWaiter;
    co_await waiter.future();
}

void AppState::retryRuntimeInitialization() {
    if (!_isInitialized) {
        return;
    }
    _ffi.retryRuntimeInitialization();
    _handleRuntimeReadinessChanged();
}

bool AppState::_runtimeAllowsWork() const {
    return _runtimeReadiness == ffi::RuntimeReadiness::ready ||
           _runtimeReadiness == ffi::RuntimeReadiness::degraded;
}

void AppState::_watchRuntimeReadiness() {
    // The engine may hold this callback longer than AppState lives; the QPointer then turns it
    // into a call that does nothing.
    _ffi.onRuntimeReadinessChanged([self = QPointer<AppState>(this)] {
        core::runGuarded([&self] {
            if (self) {
                self->_handleRuntimeReadinessChanged();
            }
        });
    });
    // Reads the state once now, since readiness reached before the callback was registered would
    // otherwise wait for the first poll.
    _handleRuntimeReadinessChanged();
    _readinessPollTimer.cancel();
    _readinessPollTimer =
        _scheduler.every(kReadinessPollInterval, [this] { _handleRuntimeReadinessChanged(); });
}

void AppState::_handleRuntimeReadinessChanged() {
    if (!_isInitialized) {
        return;
    }
    const ffi::RuntimeReadiness readiness = _ffi.runtimeReadiness();
    const QString error = _ffi.runtimeReadinessError();
    const bool changed = readiness != _runtimeReadiness || error != _runtimeReadinessError;
    _runtimeReadiness = readiness;
    _runtimeReadinessError = error;
    if (_runtimeAllowsWork()) {
        // Each pass tries again while a startup project is pending, changed readiness or not; the
        // opening flag keeps two attempts from overlapping.
        if (_pendingStartupProject && !_openingStartupProject) {
            core::spawn(_openPendingStartupProject(this));
        }
        _completeRuntimeReadyWait();
    } else if (!_runtimeReadyWaiter) {
        _runtimeReadyWaiter.emplace();
    }
    if (changed) {
        notifyListeners();
    }
}

void AppState::_completeRuntimeReadyWait() {
    if (_runtimeReadyWaiter) {
        // The member is emptied before completing, so code resumed by complete() that looks for a
        // waiter does not find the finished one.
        core::Completer<void> waiter = *std::exchange(_runtimeReadyWaiter, std::nullopt);
        waiter.complete();
    }
}

}  // namespace vesk::models
