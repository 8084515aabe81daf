// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "project/project_document.h"

namespace vesk::engine {

// Decoding, scaling and encoding of artwork through libvips. Every function is safe to call from
// any thread and throws ProjectError with a readable reason.
class ArtworkImaging {
public:
    // "png", "jpeg", "tiff", "webp" or "pdf" from the file's content, never its name.
    static std::string detectFormat(const std::filesystem::path& file);
    // The header of a PNG, JPEG, TIFF or WebP file; anything else is refused.
    static ArtworkInfo probeRaster(const std::filesystem::path& file);

    // The image scaled down (never up) to fit maxSide × maxSide, as 8-bit sRGB or grey PNG
    // without a pHYs chunk. Decodes the whole file, so a damaged one fails here.
    static std::vector<std::uint8_t> renderPng(const std::filesystem::path& file, int maxSide);
    // A plain white square PNG, for a project without pages.
    static std::vector<std::uint8_t> placeholderPng(int side);

    static int pdfPageCount(const std::filesystem::path& pdf);
    // Renders one page (from 0) to a PNG file with transparency where the page is empty.
    static ArtworkInfo renderPdfPage(const std::filesystem::path& pdf, int page,
                                     const std::filesystem::path& target);
};

}  // namespace vesk::engine
