// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The one way artwork files are opened, for import, soft proof and print alike: a truncated or
// damaged file fails the same way wherever it is read.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <vector>
#include <vips/vips.h>

namespace vesk::engine::imaging {

class GrowingFile;

enum class ArtworkAccess { random, sequential };

// The artwork file as libvips reads it; null on failure, with the reason in libvips' buffer.
// Starts the image library when nobody has yet. The caller owns the image.
// With a `stop`, the file's bytes come through a reader that asks it before every read and
// fails once it reads true: whatever decodes the file, also a decoder that takes it whole in
// one call, ends within moments of the stop. `stop` must then outlive the image. A `shrink` of
// 2, 4 or 8 decodes at that fraction of the size, for a format whose decoder can (see
// ArtworkFormat::decodesScaled).
VipsImage* openArtwork(const std::filesystem::path& file,
                       ArtworkAccess access = ArtworkAccess::random,
                       const std::atomic<bool>* stop = nullptr, int shrink = 1);
// The artwork file another thread is writing, read in order as it is written: its reads wait
// for the writer (GrowingFile). Fails as openArtwork does, and once the writing fails or `stop`
// reads true at a read (a read waiting for the writer ends when the writer does, so the writer
// is to heed the same stop). `file` and `stop` must outlive the image.
VipsImage* openArtworkWhileWritten(const GrowingFile& file, const std::atomic<bool>& stop);
// The artwork upright, scaled down (never up) to fit side × side, decoded at that size where
// the format allows. 0 on success, as libvips answers. `stop` as for openArtwork.
int thumbnailArtwork(const std::filesystem::path& file, int side, VipsImage** out,
                     const std::atomic<bool>* stop = nullptr);
// Grey or RGB artwork of any depth as 8-bit sRGB samples, alpha kept; samples keep their
// values otherwise, so an embedded RGB profile still describes them. 0 on success.
int toEightBitRgb(VipsImage* in, VipsImage** out);
// The most pixels the decoder of a TIFF file takes in one call, which nothing stops halfway and
// which holds them all at once: a tile or a strip, compressed or not. 0 for a file that is not
// a TIFF.
std::uint64_t tiffPiecePixels(const std::filesystem::path& file);
// The embedded ICC profile as it is stored; empty when there is none.
std::vector<std::uint8_t> embeddedProfile(VipsImage* image);
// The embedded ICC profile when it describes RGB samples and can be used; empty otherwise.
std::vector<std::uint8_t> embeddedRgbProfile(VipsImage* image);

}  // namespace vesk::engine::imaging
