// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include "ffi/runtime_readiness.h"

namespace vesk::setup {

// Decides, once per run, whether the first start opens the wizard in required mode: at the
// first readiness report that reads ready, and only when the engine then asks for a printer to
// be set up. Reports before the runtime is ready decide nothing.
class PrinterSetupAtStart {
public:
    // True exactly once: at the first ready report while setup is required.
    bool shouldShow(ffi::RuntimeReadiness readiness, bool setupRequired);
    bool decided() const noexcept { return _decided; }

private:
    bool _decided = false;
};

}  // namespace vesk::setup
