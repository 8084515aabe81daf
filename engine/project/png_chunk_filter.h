// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vesk::engine {

// The PNG with every chunk of the given four-letter type left out. The encoder always writes a
// pHYs chunk, which project previews must not carry. Throws ProjectError on a malformed PNG.
std::vector<std::uint8_t> withoutPngChunk(std::span<const std::uint8_t> png, std::string_view type);

// The chunk types of a PNG in file order; empty when the bytes are not a well-formed PNG.
std::vector<std::string> pngChunkTypes(std::span<const std::uint8_t> png);

}  // namespace vesk::engine
