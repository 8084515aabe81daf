// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "ffi/rip_ffi_generated.h"

namespace vesk::ffi {

// Only stores the lookup; symbols are resolved later, because each generated method calls _resolve
// when first used.
RipFfiGenerated::RipFfiGenerated(SymbolLookup lookup) : _lookup(std::move(lookup)) {}

void* RipFfiGenerated::_resolve(const char* name) {
    return resolveSymbol(_lookup, name);
}

}  // namespace vesk::ffi
