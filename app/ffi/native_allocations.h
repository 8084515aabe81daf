// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdlib>
#include <new>
#include <vector>

#include <QString>
#include <QStringList>

#include "ffi/native_memory.h"

namespace vesk::ffi {

// Every block and text the application makes for one structure it hands to the engine, freed
// together when the call is over, whichever way it ends.
class NativeAllocations {
public:
    NativeAllocations() = default;
    NativeAllocations(const NativeAllocations&) = delete;
    NativeAllocations& operator=(const NativeAllocations&) = delete;
    ~NativeAllocations() {
        for (void* block : _blocks) {
            std::free(block);
        }
    }

    // A UTF-8 copy; an empty text gives an empty string, never null.
    char* text(const QString& value) { return keep(newNativeUtf8(value)); }

    // `count` zero-filled T.
    template <typename T>
    T* array(std::size_t count) {
        _blocks.reserve(_blocks.size() + 1);
        auto* block = static_cast<T*>(std::calloc(count, sizeof(T)));
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        _blocks.push_back(block);
        return block;
    }

    // One copy per entry, or null for an empty list.
    char** texts(const QStringList& values) {
        if (values.isEmpty()) {
            return nullptr;
        }
        char** entries = array<char*>(static_cast<std::size_t>(values.size()));
        for (qsizetype i = 0; i < values.size(); ++i) {
            entries[i] = text(values[i]);
        }
        return entries;
    }

private:
    char* keep(char* text) {
        try {
            _blocks.push_back(text);
        } catch (...) {
            std::free(text);
            throw;
        }
        return text;
    }

    std::vector<void*> _blocks;
};

}  // namespace vesk::ffi
