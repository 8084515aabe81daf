// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The file formats artwork is imported from, one entry each: how a file is known by its leading
// bytes, the names it is kept under, where its resolution is read and how its decoder takes the
// pixels. Import, project files, the work folder and the loader all ask here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>
#include <vector>
#include <vips/vips.h>

namespace vesk::engine::imaging {

// Dots per inch across and down.
struct Resolution {
    double x = 0;
    double y = 0;
};

// How a format's decoder takes the pixels: what a stop can interrupt, and what it holds at once.
enum class Decoding {
    rows,    // a few rows at a time, as they are asked for
    pieces,  // a strip or tile at a time, each whole in one call
    whole,   // the whole image in one call
    pages,   // not decoded as artwork: a document whose pages are rendered one by one
};

struct ArtworkFormat {
    std::string_view name;       // as project files record it ("png")
    std::string_view label;      // as texts name it ("PNG")
    std::string_view extension;  // of the files the engine keeps it in, without the dot
    // Whether the leading bytes of a file (as many as kHeadBytes, fewer for a shorter file) are
    // this format's signature.
    bool (*matches)(std::span<const std::uint8_t> head);
    Decoding decoding;
    // Whether its decoder decodes at a half, a quarter or an eighth of the size, still from all
    // of the file's data: a damaged or cut file fails such a decode as it fails a whole one.
    bool decodesScaled;
    // The resolution the file records, nullopt where it records none: `image` is the file
    // opened by libvips, which fills in a resolution of its own where there is none.
    std::optional<Resolution> (*resolution)(const std::filesystem::path& file, VipsImage* image);
    // The most pixels its decoder takes in one call: the whole image, its largest strip or
    // tile; 0 for a decoder that reads rows.
    std::uint64_t (*wholeDecodePixels)(const std::filesystem::path& file, int width, int height);

    bool isArtwork() const { return decoding != Decoding::pages; }
};

// Every format, artwork first (PNG, JPEG, TIFF, WebP), then PDF.
std::span<const ArtworkFormat> artworkFormats();
// The format a project file names, null for none of them.
const ArtworkFormat* artworkFormat(std::string_view name);
// PDF pages and interlaced artwork put in order are written as PNG.
const ArtworkFormat& pngFormat();
const ArtworkFormat& pdfFormat();

// How many leading bytes tell every format apart, and a still WebP from an animated one.
inline constexpr std::size_t kHeadBytes = 4096;
// The leading bytes of a file, at most `bytes`; empty when it cannot be read.
std::vector<std::uint8_t> fileHead(const std::filesystem::path& file,
                                   std::size_t bytes = kHeadBytes);
// The format whose signature the leading bytes carry, null for none.
const ArtworkFormat* formatOfHead(std::span<const std::uint8_t> head);

}  // namespace vesk::engine::imaging
