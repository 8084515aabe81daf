// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "ffi/native_memory.h"

#include <cstring>

#include "core/task.h"
#include "ffi/rip_ffi_bindings.h"
#include "ffi/rip_ffi_conventions.h"

namespace vesk::ffi {

NativeUtf8::NativeUtf8(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    _text = static_cast<char*>(std::malloc(static_cast<std::size_t>(utf8.size()) + 1));
    if (_text == nullptr) {
        throw std::bad_alloc();
    }
    std::memcpy(_text, utf8.constData(), static_cast<std::size_t>(utf8.size()) + 1);
}

NativeTextSlot::~NativeTextSlot() {
    char* text = *_slot.get();
    if (text == nullptr) {
        return;
    }
    try {
        _ffi.freeString(text);
    } catch (...) {
        core::reportUnhandled(std::current_exception());
    }
}

QString NativeTextSlot::peek() const {
    return toAppStringSafe(*_slot.get());
}

std::optional<QString> NativeTextSlot::take() {
    return takeError(_ffi, _slot.get());
}

}  // namespace vesk::ffi
