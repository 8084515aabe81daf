// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::engine {

// The PNG with every chunk of the given four-letter type left out. The encoder always writes a
// pHYs chunk, which project previews must not carry. Throws EngineError on a malformed PNG.
std::vector<std::uint8_t> withoutPngChunk(std::span<const std::uint8_t> png, std::string_view type);

// Why the PNG file is damaged as its chunks tell: one that runs past the end of the file ("its
// tEXt chunk runs past the end of the file"), which a decoder would allocate before finding the
// bytes missing, or a critical one whose checksum fails ("the checksum of its IDAT chunk does not
// match"); "" when they hold together up to the end or the file is no PNG. Reads the file in
// pieces, never whole.
std::string pngChecksumProblem(const std::filesystem::path& file);

// The chunk types of a PNG in file order; empty when the bytes are not a well-formed PNG.
std::vector<std::string> pngChunkTypes(std::span<const std::uint8_t> png);

}  // namespace vesk::engine
