// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Declares every exported engine function from the shared list, so a definition whose signature
// drifts from the interface fails to compile. Each is noexcept: nothing may unwind into C, and
// what can fail runs through export_guard.h.
#pragma once

#include "abi/rip_ffi_types.h"

#define RIP_ENGINE_EXPORT __attribute__((visibility("default")))

extern "C" {
#define RIP_FFI_FUNCTION(number, Result, cName, binding, params) \
    RIP_ENGINE_EXPORT Result cName params noexcept;
#include "abi/rip_ffi_functions.inc"
#undef RIP_FFI_FUNCTION
#define RIP_FFI_OPTIONAL_FUNCTION(Result, cName, binding, params) \
    RIP_ENGINE_EXPORT Result cName params noexcept;
#include "abi/rip_ffi_optional_functions.inc"
#undef RIP_FFI_OPTIONAL_FUNCTION
}
