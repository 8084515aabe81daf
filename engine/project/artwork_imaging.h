// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "project/project_document.h"

namespace vesk::engine {

// Decoding, scaling and encoding of artwork through libvips. Every function is safe to call from
// any thread and throws ProjectError with a readable reason. Those that take `cancelled` stop
// within moments once it turns true, also in the middle of an image.
class ArtworkImaging {
public:
    // "png", "jpeg", "tiff", "webp" or "pdf" from the file's content, never its name.
    static std::string detectFormat(const std::filesystem::path& file);
    // The header of a PNG, JPEG, TIFF or WebP file; anything else is refused.
    static ArtworkInfo probeRaster(const std::filesystem::path& file);
    // The artwork's upright size and its size in millimetres. The resolution is a PNG's pHYs
    // in metres, a JPEG's or TIFF's resolution tags; WebP stores none of its own.
    static constexpr double kDefaultDpi = 300.0;
    static ArtworkExtent extentOf(const std::filesystem::path& file, const ArtworkInfo& artwork);
    // Decodes every pixel, as a later save does: a truncated or damaged file fails here.
    static void verifyDecodes(const std::filesystem::path& file,
                              const std::atomic<bool>& cancelled);

    // Why the leading bytes of an artwork file are not those of the declared artwork: the
    // format's signature and, for PNG, the size in its header. "" when they are.
    static std::string headerMismatch(const ArtworkInfo& declared,
                                      std::span<const std::uint8_t> head);
    // How many leading bytes headerMismatch needs (fewer only for a shorter file).
    static constexpr std::size_t kHeaderBytes = 24;
    // The width and height a PNG's leading bytes declare: its signature, then IHDR. nullopt for
    // anything else.
    static std::optional<std::pair<std::uint32_t, std::uint32_t>> pngSize(
        std::span<const std::uint8_t> head);

    // The image scaled down (never up) to fit maxSide × maxSide, as 8-bit sRGB or grey PNG
    // without a pHYs chunk. Decodes the whole file, so a damaged one fails here.
    static std::vector<std::uint8_t> renderPng(const std::filesystem::path& file, int maxSide,
                                               const std::atomic<bool>& cancelled);
    // The same of straight 8-bit R, G, B, A pixels in memory, as they would come from a PNG.
    static std::vector<std::uint8_t> renderPng(const std::uint8_t* rgba, int width, int height,
                                               int maxSide, const std::atomic<bool>& cancelled);
    // A plain white square PNG, for a project without pages.
    static std::vector<std::uint8_t> placeholderPng(int side);
};

}  // namespace vesk::engine
