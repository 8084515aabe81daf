// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include "ffi/runtime_readiness.h"

namespace vesk::setup {

// Decides when the wizard opens in required mode: at a readiness report that reads ready while
// the engine asks for a printer to be set up, at most once per run. A ready report without the
// request decides nothing, so a later return to ready asks the engine again; reports before the
// runtime is ready decide nothing either.
class PrinterSetupAtStart {
public:
    // True exactly once: at the first ready report while setup is required.
    bool shouldShow(ffi::RuntimeReadiness readiness, bool setupRequired);
    bool decided() const noexcept { return _decided; }

private:
    bool _decided = false;
};

}  // namespace vesk::setup
