// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "presets/preset_ref.h"

#include "base/uuid.h"

namespace vesk::engine {

// An enum with a fixed underlying type can hold a number outside its enumerators, so the end of
// the function still needs an answer: the neutral "preset".
std::string_view kindName(PresetKind kind) {
    switch (kind) {
        case PresetKind::printer:
            return "printer";
        case PresetKind::ink:
            return "ink";
        case PresetKind::quality:
            return "quality";
        case PresetKind::driver:
            return "driver";
    }
    return "preset";
}

// Relies on the kinds being numbered from 0 without gaps and on driver being the last: 3 passes, 4
// and -1 do not. A kind added after driver needs this bound moved.
std::optional<PresetKind> presetKind(int32_t code) {
    if (code < 0 || code > static_cast<int32_t>(PresetKind::driver)) {
        return std::nullopt;
    }
    return static_cast<PresetKind>(code);
}

std::optional<PresetRef> PresetRef::parse(std::string_view text) {
    // Splits at the first colon, so "driver:a:b" has the id "a:b", while ":a" and "driver:" are
    // refused.
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == text.size()) {
        return std::nullopt;
    }
    const std::string_view origin = text.substr(0, colon);
    const std::string_view id = text.substr(colon + 1);
    // A "/" also separates an owner from an ink in the library's listing requests, so an id must
    // not contain one.
    if (id.find_first_of("/\\") != std::string_view::npos ||
        id.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    if (origin == "user") {
        // The store knows only the lower-case ids it made, so another spelling names nothing.
        return isUuid(id) ? std::optional(PresetRef::user(std::string(id))) : std::nullopt;
    }
    if (origin == "system") {
        return PresetRef::system(std::string(id));
    }
    if (origin == "driver") {
        return PresetRef::driver(std::string(id));
    }
    return std::nullopt;
}

// The inverse of parse: text that parsed comes back unchanged.
std::string PresetRef::text() const {
    switch (origin) {
        case PresetOrigin::system:
            return "system:" + id;
        case PresetOrigin::user:
            return "user:" + id;
        case PresetOrigin::driver:
            return "driver:" + id;
    }
    return id;
}

}  // namespace vesk::engine
