// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/setup/logic/printer_setup_at_start.h"

namespace vesk::setup {

// All conditions are tested before _decided is set, so a ready report with setupRequired false
// leaves later calls open.
bool PrinterSetupAtStart::shouldShow(ffi::RuntimeReadiness readiness, bool setupRequired) {
    if (_decided || readiness != ffi::RuntimeReadiness::ready || !setupRequired) {
        return false;
    }
    _decided = true;
    return true;
}

}  // namespace vesk::setup
