// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include "ffi/symbol_lookup.h"

class QString;

namespace vesk::ffi {

// Opens a shared library with the platform loader (RTLD_NOW | RTLD_LOCAL) by full path, or by
// bare file name through the loader's own search. The library is never closed: engine threads
// and resolved addresses may outlive every object that used it. Fails with the loader's error.
SymbolLookup openDynamicLibrary(const QString& pathOrName);

}  // namespace vesk::ffi
