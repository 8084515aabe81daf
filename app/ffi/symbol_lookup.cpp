// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "ffi/symbol_lookup.h"

#include "core/errors.h"

#include <QString>

namespace vesk::ffi {

void* resolveSymbol(const SymbolLookup& lookup, const char* name) {
    void* address = lookup(name);
    if (address == nullptr) {
        throw core::NativeLibraryError(QStringLiteral("undefined symbol: ") +
                                       QString::fromLatin1(name));
    }
    return address;
}

}  // namespace vesk::ffi
