// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The two print operations with their guards, and the status line a print leaves.
#include <utility>

#include "ffi/rip_ffi_wrapper.h"
#include "models/app_state.h"

namespace vesk::models {

// Runs both print operations through _print, which checks initialization and readiness, pushes
// waiting settings, calls the engine and refreshes the status. The first step that refuses returns
// its text and the later ones do not run. An old status line is hidden, not erased:
// forgetEndedStatus remembers its text, shownStatus returns nothing while that text is current,
// and _takeStatus drops the memory when a different text arrives.
QString AppState::_print(const std::function<QString()>& output) {
    if (!_isInitialized) {
        return kControllerNotInitializedError;
    }
    // Stricter than _runtimeAllowsWork: a degraded runtime may open projects but does not print.
    if (_runtimeReadiness != ffi::RuntimeReadiness::ready) {
        return kPrintWorkerNotReadyError;
    }
    if (std::optional<QString> refusal = _settings.pushRuntimeSettings()) {
        return *refusal;
    }
    QString text = output();
    refreshStatus();
    return text;
}

QString AppState::printPrn() {
    return _print([this] { return _ffi.printPrn(); });
}

QString AppState::savePrn(const QString& outputPath) {
    return _print([this, &outputPath] { return _ffi.savePrn(outputPath); });
}

QString AppState::defaultOutputFileName() {
    return _isInitialized ? _ffi.defaultOutputFileName() : QString();
}

void AppState::_takeStatus(QString status) {
    // The same text arriving again stays hidden; it shows again only after a different status has
    // come between.
    if (_forgottenStatus && status != *_forgottenStatus) {
        _forgottenStatus.reset();
    }
    _status = std::move(status);
}

QString AppState::shownStatus() const {
    return _forgottenStatus && *_forgottenStatus == _status ? QString() : _status;
}

void AppState::forgetEndedStatus() {
    // A running job keeps its status line. With nothing forgotten yet, the last comparison is
    // false and the text is taken.
    if (_busy || _status.isEmpty() || _forgottenStatus == _status) {
        return;
    }
    _forgottenStatus = _status;
    notifyListeners();
}

void AppState::noteOutputChanged(const QString& output) {
    if (_statusOutput == output) {
        return;
    }
    _statusOutput = output;
    forgetEndedStatus();
}

}  // namespace vesk::models
