// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <memory>

#include "ffi/rip_ffi_generated.h"

namespace vesk::ffi {

template <typename Signature>
class RipFfiFunction;

// One member of the binding table: a callable with the engine function's exact C parameter
// types that forwards to the table's RipFfiGenerated.
template <typename Result, typename... Args>
class RipFfiFunction<Result(Args...)> {
public:
    using Forward = Result (*)(RipFfiGenerated&, Args...);

    RipFfiFunction(RipFfiGenerated& generated, Forward forward)
        : _generated(&generated), _forward(forward) {}

    Result operator()(Args... args) const { return _forward(*_generated, args...); }

private:
    RipFfiGenerated* _generated;
    Forward _forward;
};

// The binding table: one member per engine function, named with its binding name
// (ffi.controllerGetStatus(controller)), in the order of the function list. Only
// rip_ffi_abi_struct_sizes and the optional functions are resolved while it is built, the first
// by the structure-size check that ends the constructor; a table that exists has passed it.
class RipFfi {
public:
    explicit RipFfi(SymbolLookup lookup);
    RipFfi(const RipFfi&) = delete;
    RipFfi& operator=(const RipFfi&) = delete;

private:
    // Declared before the members so it exists when they are bound to it.
    std::unique_ptr<RipFfiGenerated> _generated;

public:
#define RIP_FFI_FUNCTION(number, Result, cName, binding, params) \
    const RipFfiFunction<Result params> binding;
#include "abi/rip_ffi_functions.inc"
#undef RIP_FFI_FUNCTION

    // The engine's optional functions (abi/rip_ffi_optional_functions.inc), looked up once while
    // the table is built: null where the engine lacks one.
#define RIP_FFI_OPTIONAL_FUNCTION(Result, cName, binding, params) Result(*const binding) params;
#include "abi/rip_ffi_optional_functions.inc"
#undef RIP_FFI_OPTIONAL_FUNCTION

    // Fails with a state error when the engine's structure sizes differ from the application's.
    void _validateAbiStructSizes();
};

}  // namespace vesk::ffi
