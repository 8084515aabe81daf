// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace vesk::quicklook {

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(PixelSize, PixelSize) = default;
};

// The image size from the IHDR of a PNG whose chunk structure is sound, without decoding it:
// a valid IHDR first (1 to 4096 pixels a side, a known bit depth and colour type), chunks that
// fit the bytes, no unknown critical chunk, a palette where one is needed, IDAT chunks in one
// run starting with a zlib header, and IEND. The CRCs of all chunks but IDAT are checked; the
// image data is covered by the archive entry's own CRC-32, and checking it twice would double
// the cost of the largest part. Nothing when the bytes are not such a PNG.
std::optional<PixelSize> wellFormedPngSize(std::span<const std::uint8_t> bytes);

}  // namespace vesk::quicklook
