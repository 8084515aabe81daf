// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>
#include <vector>

#include "abi/rip_ffi_types.h"

namespace vesk::test {

// The offsets of RipPrintSettings' text slots in the field list's order, the engine's own texts
// included: made from the one list, so a field added there is covered here too.
inline const std::vector<std::size_t>& printSettingsTextOffsets() {
    static const std::vector<std::size_t> offsets = [] {
        std::vector<std::size_t> found;
#define RIP_PRINT_SETTING(slot, name, offset, app, init, bounds, proof)      \
    if constexpr (std::is_same_v<decltype(RipPrintSettings::name), char*>) { \
        found.push_back(offsetof(RipPrintSettings, name));                   \
    }
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING
        return found;
    }();
    return offsets;
}

// How many of those texts an apply hands the engine: all but the engine's own.
inline std::size_t printSettingsAppliedTextCount() {
    std::size_t count = 0;
#define RIP_PRINT_SETTING(slot, name, offset, app, init, bounds, proof) \
    count += std::is_same_v<decltype(RipPrintSettings::name), char*> && \
             #app != std::string_view("EngineText");
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING
    return count;
}

inline char*& textSlotAt(RipPrintSettings& block, std::size_t offset) {
    return *reinterpret_cast<char**>(reinterpret_cast<unsigned char*>(&block) + offset);
}

}  // namespace vesk::test
