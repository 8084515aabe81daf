// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::engine {

// Interface codes: a kind or origin crosses the C interface as its number.
enum class PresetKind : int32_t { printer = 0, ink = 1, quality = 2, driver = 3 };
enum class PresetOrigin : int32_t { system = 0, user = 1, driver = 2 };

std::string_view kindName(PresetKind kind);
// Null for a number that names no kind.
std::optional<PresetKind> presetKind(int32_t code);

// A preset reference, "<origin>:<id>". A user id is always a UUID; the ids of the other origins
// are catalogue identifiers.
struct PresetRef {
    PresetOrigin origin = PresetOrigin::system;
    std::string id;

    static PresetRef system(std::string id) { return {PresetOrigin::system, std::move(id)}; }
    static PresetRef user(std::string id) { return {PresetOrigin::user, std::move(id)}; }
    static PresetRef driver(std::string id) { return {PresetOrigin::driver, std::move(id)}; }

    // Null unless the text is one well-formed reference: a known origin, an id without path
    // separators and, for a user reference, a UUID.
    static std::optional<PresetRef> parse(std::string_view text);

    std::string text() const;
    bool operator==(const PresetRef&) const = default;
};

}  // namespace vesk::engine
