// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Printing, print files and maintenance: the engine calls alone.
#include "ffi/native_memory.h"
#include "ffi/rip_ffi_bindings.h"
#include "ffi/rip_ffi_wrapper.h"

namespace vesk::ffi {

// Commands in this file go through `_ensureController()`, while the plain reads check for a
// controller themselves and fall back to a neutral value.
QString RipFfiWrapper::printPrn() {
    RipController* controller = _ensureController();
    return _stringToAppAndFree(_ffi->controllerPrintPrn(controller));
}

QString RipFfiWrapper::savePrn(const QString& outputPath) {
    RipController* controller = _ensureController();
    // A named local, so the encoded path stays alive until the engine call has returned.
    const NativeUtf8 path(outputPath);
    return _stringToAppAndFree(_ffi->controllerSavePrn(controller, path.get()));
}

QString RipFfiWrapper::defaultOutputFileName() {
    RipController* controller = _ensureController();
    return _stringToAppAndFree(_ffi->controllerDefaultPrnFileName(controller));
}

// 0 without a controller, so it can be asked before one is created.
int RipFfiWrapper::maintenanceActions() {
    if (!_ffi || _controller == nullptr) {
        return 0;
    }
    return _ffi->controllerMaintenanceActions(_controller);
}

bool RipFfiWrapper::checkTimedMaintenance() {
    if (!_ffi || _controller == nullptr) {
        return false;
    }
    return _ffi->controllerCheckTimedMaintenance(_controller);
}

// 0.0 also stands for a missing controller and is then not a stored setting.
double RipFfiWrapper::timedCleaningHours() {
    if (!_ffi || _controller == nullptr) {
        return 0.0;
    }
    return _ffi->controllerTimedCleaningHours(_controller);
}

// The hours are passed on without a range check, and the engine's answer comes back as text that
// the caller has to interpret.
QString RipFfiWrapper::setTimedCleaningHours(double hours) {
    RipController* controller = _ensureController();
    return _stringToAppAndFree(_ffi->controllerSetTimedCleaningHours(controller, hours));
}

QString RipFfiWrapper::setAutoHeadCleanWhiteAreaMM2(std::int32_t areaMm2) {
    RipController* controller = _ensureController();
    return _stringToAppAndFree(_ffi->controllerSetAutoHeadCleanWhiteAreaMm2(controller, areaMm2));
}

// The action name is not checked here; the engine receives it as given.
QString RipFfiWrapper::runMaintenance(const QString& action) {
    RipController* controller = _ensureController();
    const NativeUtf8 name(action);
    return _stringToAppAndFree(_ffi->controllerRunMaintenance(controller, name.get()));
}

}  // namespace vesk::ffi
