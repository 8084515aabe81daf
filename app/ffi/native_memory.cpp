// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "ffi/native_memory.h"

#include <cstring>

#include "core/task.h"
#include "ffi/rip_ffi_bindings.h"
#include "ffi/rip_ffi_conventions.h"

namespace vesk::ffi {

// Carries texts across the engine boundary: application texts go out as calloc'd UTF-8 copies, and
// engine texts come back through a slot that releases them.
char* newNativeUtf8(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const auto size = static_cast<std::size_t>(utf8.size());
    auto* copy = static_cast<char*>(std::calloc(size + 1, 1));
    if (copy == nullptr) {
        throw std::bad_alloc();
    }
    std::memcpy(copy, utf8.constData(), size);
    return copy;
}

NativeTextSlot::~NativeTextSlot() {
    char* text = *_slot;
    if (text == nullptr) {
        return;
    }
    // freeString can throw when its first call fails to bind, and an exception leaving a
    // destructor would end the process.
    core::runGuarded([&] { _ffi.freeString(text); });
}

QString NativeTextSlot::peek() const {
    return toAppStringSafe(*_slot);
}

std::optional<QString> NativeTextSlot::take() {
    return takeError(_ffi, _slot.get());
}

}  // namespace vesk::ffi
