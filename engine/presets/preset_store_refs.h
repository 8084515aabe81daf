// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The preset store's reading of the references it is handed, shared by its storage and its
// selection.
#pragma once

#include <optional>
#include <string>

#include "presets/preset_ref.h"
#include "presets/preset_store.h"
#include "presets/preset_types.h"
#include "text/engine_text.h"

namespace vesk::engine::preset_refs {

inline PresetRef parsedRef(const std::string& text) {
    std::optional<PresetRef> ref = PresetRef::parse(text);
    if (!ref) {
        throw PresetError("Invalid preset reference: " + inQuotes(text) + ".");
    }
    return *ref;
}

[[noreturn]] inline void unknown(PresetKind kind, const std::string& ref) {
    throw PresetError("No " + std::string(kindName(kind)) + " preset has the reference " +
                      inQuotes(ref) + ".");
}

}  // namespace vesk::engine::preset_refs
