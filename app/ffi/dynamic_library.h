// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include "ffi/symbol_lookup.h"

class QString;

namespace vesk::ffi {

// Opens a shared library with the platform loader (RTLD_NOW | RTLD_LOCAL) by full path, or by
// bare file name through the loader's own search. The library is never closed: engine threads
// and resolved addresses may outlive every object that used it. Fails with the loader's error.
SymbolLookup openDynamicLibrary(const QString& pathOrName);

// Starts opening the library at `pathOrName` on a worker thread, so that the loader's work
// (mapping, relocating and initialising it and its dependencies) overlaps other start-up work.
// The next openDynamicLibrary of the same name takes that result, waiting for it if need be:
// the same handle, or the same loader error. Only the loader runs on the worker; nothing of the
// application is made there. Once per process, from the main thread.
void startOpeningDynamicLibrary(const QString& pathOrName);

// Whether an open started by startOpeningDynamicLibrary is still running on its worker.
bool isOpeningDynamicLibrary();

}  // namespace vesk::ffi
