// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The one way artwork files are opened, for import, soft proof and print alike: a truncated or
// damaged file fails the same way wherever it is read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>
#include <vips/vips.h>

namespace vesk::engine::imaging {

enum class ArtworkAccess { random, sequential };

// The artwork file as libvips reads it; null on failure, with the reason in libvips' buffer.
// Starts the image library when nobody has yet. The caller owns the image.
VipsImage* openArtwork(const std::filesystem::path& file,
                       ArtworkAccess access = ArtworkAccess::random);
// The artwork upright, scaled down (never up) to fit side × side, decoded at that size where
// the format allows. 0 on success, as libvips answers.
int thumbnailArtwork(const std::filesystem::path& file, int side, VipsImage** out);
// Grey or RGB artwork of any depth as 8-bit sRGB samples, alpha kept; samples keep their
// values otherwise, so an embedded RGB profile still describes them. 0 on success.
int toEightBitRgb(VipsImage* in, VipsImage** out);
// The embedded ICC profile when it describes RGB samples and can be used; empty otherwise.
std::vector<std::uint8_t> embeddedRgbProfile(VipsImage* image);

}  // namespace vesk::engine::imaging
