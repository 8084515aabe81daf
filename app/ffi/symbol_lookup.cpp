// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "ffi/symbol_lookup.h"

#include <QString>

#include "core/errors.h"

namespace vesk::ffi {

// Calls the lookup once and turns a null answer into an exception that names the symbol, so
// callers need no null check.
void* resolveSymbol(const SymbolLookup& lookup, const char* name) {
    void* address = lookup(name);
    if (address == nullptr) {
        throw core::NativeLibraryError(QStringLiteral("undefined symbol: ") +
                                       QString::fromLatin1(name));
    }
    return address;
}

}  // namespace vesk::ffi
