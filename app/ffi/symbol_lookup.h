// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

namespace vesk::ffi {

// Finds a C symbol of an opened engine library by name. It returns the address or throws the
// loader's error (core::NativeLibraryError); tests hand in functions of their own.
using SymbolLookup = std::function<void*(const char* name)>;

// The address of the symbol; a lookup that answers null fails like a missing symbol.
void* resolveSymbol(const SymbolLookup& lookup, const char* name);

}  // namespace vesk::ffi
