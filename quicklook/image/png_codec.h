// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "quicklook/image/rgba_image.h"

namespace vesk::quicklook {

// Decodes a PNG of 1 to 4096 pixels a side as premultiplied RGBA rows, whatever its colour type
// and bit depth (16-bit samples are scaled to 8, gamma is left as stored): `size` is told the
// size first, then `row` gets each row, top to bottom (a row lives only for that call). Rows
// stream as they are decoded; an interlaced image is decoded whole first. False when the bytes
// do not decode, perhaps after some rows.
bool decodePngRows(std::span<const std::uint8_t> bytes,
                   const std::function<void(int width, int height)>& size,
                   const std::function<void(const std::uint8_t* row)>& row);

// The whole image; a null image when the bytes do not decode.
RgbaImage decodePng(std::span<const std::uint8_t> bytes);

// The image scaled by area to the size `sizeFor` gives for its own, as the rows are decoded: it
// is never held whole. A null image when the bytes do not decode.
RgbaImage decodeScaledPng(std::span<const std::uint8_t> bytes,
                          const std::function<std::pair<int, int>(int width, int height)>& sizeFor);

// Encodes premultiplied RGBA as an 8-bit RGBA PNG, for speed rather than size; empty when
// encoding fails.
std::vector<std::uint8_t> encodePng(const RgbaImage& image);

}  // namespace vesk::quicklook
