// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "ffi/rip_ffi_conventions.h"

#include <cstring>
#include <utility>

#include "core/utf8.h"
#include "ffi/rip_ffi_bindings.h"

namespace vesk::ffi {

// Turns what the engine hands back (flag bytes, C strings, error slots) into application values
// and exceptions. Text the caller must release goes through stringToAppAndFree, which takeError
// also uses; the optional text takeError yields is what the two error builders accept.
bool readFlag(const bool& field) {
    unsigned char byte = 0;
    std::memcpy(&byte, &field, 1);
    return byte != 0;
}

QString toAppStringSafe(const char* text) {
    return text == nullptr ? QString() : core::decodeUtf8Strict(text);
}

QString stringToAppAndFree(RipFfi& ffi, char* text) {
    if (text == nullptr) {
        return {};
    }
    QString converted;
    try {
        // Strict decoding can throw, so the pointer is released on both paths; otherwise malformed
        // text would leak.
        converted = core::decodeUtf8Strict(text);
    } catch (...) {
        ffi.freeString(text);
        throw;
    }
    ffi.freeString(text);
    return converted;
}

std::optional<QString> takeError(RipFfi& ffi, char** slot) {
    // Nulling the slot before converting means that even when decoding throws, the slot holds no
    // released pointer.
    char* text = std::exchange(*slot, nullptr);
    if (text == nullptr) {
        return std::nullopt;
    }
    return stringToAppAndFree(ffi, text);
}

core::RipNativeOperationException refusalError(const std::optional<QString>& engineError,
                                               const QString& fallback) {
    return core::RipNativeOperationException(engineError && !engineError->isEmpty() ? *engineError
                                                                                    : fallback);
}

core::FfiException statusError(const std::optional<QString>& engineError, const QString& fallback) {
    return core::FfiException(engineError ? *engineError : fallback);
}

}  // namespace vesk::ffi
