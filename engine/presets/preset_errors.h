// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The refusals of the preset library and the workspace selection, and their reading of the
// references they are handed.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "presets/preset_ref.h"
#include "presets/preset_types.h"
#include "text/engine_text.h"

namespace vesk::engine {

// A refusal of the presets; the message is the operator's text.
class PresetError : public std::runtime_error {
public:
    explicit PresetError(const std::string& message) : std::runtime_error(message) {}
};

namespace preset_refs {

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

}  // namespace preset_refs

}  // namespace vesk::engine
