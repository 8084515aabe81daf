// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <bit>

#include "abi/rip_ffi_types.h"
#include "ffi/symbol_lookup.h"

namespace vesk::ffi {

// One method per engine function, named with its binding name. A function's symbol is looked up
// by its C name at its first call; the address (_xPtr) and the typed callable (_x) are kept from
// then on. A failed lookup stores nothing and throws, so the next call looks up again.
// Single-threaded by design: only the user-interface thread calls the engine.
class RipFfiGenerated {
public:
    explicit RipFfiGenerated(SymbolLookup lookup);
    RipFfiGenerated(const RipFfiGenerated&) = delete;
    RipFfiGenerated& operator=(const RipFfiGenerated&) = delete;

#define RIP_FFI_FUNCTION(number, Result, cName, binding, params)           \
    template <typename... Args>                                            \
    Result binding(Args... args) {                                         \
        if (_##binding == nullptr) {                                       \
            if (_##binding##Ptr == nullptr) {                              \
                _##binding##Ptr = _resolve(#cName);                        \
            }                                                              \
            _##binding = std::bit_cast<Result(*) params>(_##binding##Ptr); \
        }                                                                  \
        return _##binding(args...);                                        \
    }
#include "abi/rip_ffi_functions.inc"
#undef RIP_FFI_FUNCTION

private:
    void* _resolve(const char* name);

    SymbolLookup _lookup;

#define RIP_FFI_FUNCTION(number, Result, cName, binding, params) \
    void* _##binding##Ptr = nullptr;                             \
    Result(*_##binding) params = nullptr;
#include "abi/rip_ffi_functions.inc"
#undef RIP_FFI_FUNCTION
};

}  // namespace vesk::ffi
