// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "project/artwork_imaging.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <optional>
#include <string_view>
#include <utility>

#include "imaging/artwork_loader.h"
#include "project/png_chunk_filter.h"
#include "project/project_error.h"
#include "project/vips_support.h"

namespace vesk::engine {

namespace {

using vips::Image;

std::string formatOfLoader(std::string_view loader) {
    if (loader.starts_with("VipsForeignLoadPng") || loader.starts_with("VipsForeignLoadSpng")) {
        return "png";
    }
    if (loader.starts_with("VipsForeignLoadJpeg")) {
        return "jpeg";
    }
    if (loader.starts_with("VipsForeignLoadTiff")) {
        return "tiff";
    }
    if (loader.starts_with("VipsForeignLoadWebp")) {
        return "webp";
    }
    if (loader.starts_with("VipsForeignLoadPdf")) {
        return "pdf";
    }
    return {};
}

// 8 bits per sample, sRGB or grey, alpha kept.
void toDisplayForm(const Image& in, Image& out) {
    const VipsInterpretation target =
        vips_image_get_bands(in.get()) <= 2 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
    Image converted;
    if (vips_colourspace(in.get(), converted.out(), target, nullptr) != 0) {
        vips::fail("The image could not be converted");
    }
    if (vips_cast_uchar(converted.get(), out.out(), nullptr) != 0) {
        vips::fail("The image could not be converted");
    }
}

std::vector<std::uint8_t> encodePng(const Image& image, const std::atomic<bool>& cancelled) {
    vips::stopWhen(image.get(), cancelled);
    void* buffer = nullptr;
    std::size_t length = 0;
    if (vips_pngsave_buffer(image.get(), &buffer, &length, "strip", TRUE, nullptr) != 0) {
        vips::fail("The image could not be encoded", cancelled);
    }
    std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(buffer),
                                    static_cast<std::uint8_t*>(buffer) + length);
    g_free(buffer);
    return withoutPngChunk(bytes, "pHYs");
}

bool startsWith(std::span<const std::uint8_t> head, std::string_view prefix, std::size_t at = 0) {
    return head.size() >= at + prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), head.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
}

constexpr double kMillimetresPerInch = 25.4;

struct Dpi {
    double x = 0;
    double y = 0;
};

// Files carry any numbers: one pixel a metre across and billions down would lay the picture out
// kilometres wide and too flat to print. Such a resolution counts as none.
constexpr double kFewestDpi = 1;
constexpr double kMostDpi = 1e6;
constexpr double kMostPixelAspect = 100;

bool plausible(const Dpi& dpi) {
    const auto within = [](double value) {
        return std::isfinite(value) && value >= kFewestDpi && value <= kMostDpi;
    };
    return within(dpi.x) && within(dpi.y) &&
           std::max(dpi.x, dpi.y) <= kMostPixelAspect * std::min(dpi.x, dpi.y);
}

// The pHYs chunk of a PNG in pixels a metre; libvips reports 72 dpi for a PNG without one, so
// the chunk itself says whether the file has a resolution. Only chunks before the pixel data
// count.
std::optional<Dpi> pngDpi(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::array<std::uint8_t, 9> head{};
    const auto read = [&](std::size_t count) {
        return static_cast<bool>(
            in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(count)));
    };
    in.seekg(8);
    for (int chunks = 0; chunks < 4096 && read(8); ++chunks) {
        const std::uint32_t length = bigEndian32(head, 0);
        const std::string_view type(reinterpret_cast<const char*>(head.data() + 4), 4);
        if (type == "IDAT" || type == "IEND") {
            break;
        }
        if (type == "pHYs" && length == 9 && read(9)) {
            // Unit 1 is the metre; 0 gives only the pixels' aspect.
            if (head[8] != 1) {
                return std::nullopt;
            }
            constexpr double kMetresPerInch = 0.0254;
            return Dpi{bigEndian32(head, 0) * kMetresPerInch,
                       bigEndian32(head, 4) * kMetresPerInch};
        }
        in.seekg(static_cast<std::streamoff>(length) + 4, std::ios::cur);
    }
    return std::nullopt;
}

// libvips sets a resolution unit only where the file gave a resolution; without one it fills in
// a default of its own.
std::optional<Dpi> taggedDpi(VipsImage* image) {
    if (vips_image_get_typeof(image, VIPS_META_RESOLUTION_UNIT) == 0) {
        return std::nullopt;
    }
    return Dpi{vips_image_get_xres(image) * kMillimetresPerInch,
               vips_image_get_yres(image) * kMillimetresPerInch};
}

// Scaling down by `shrink` averages blocks of floor(shrink / 2) pixels a side, then filters
// the rest. Where that block is an even number of pixels and the image's sides are even, the
// image averaged two by two first and scaled by half as much comes out the same: the blocks
// are the same and so is what is filtered. Sides a shade off a whole block are left alone, as
// rounding could then tip the block's size.
bool halvesExactly(int width, int height, double across, double down) {
    constexpr double kMargin = 1e-6;
    const double quarter = across / 4;
    const double part = quarter - std::floor(quarter);
    return across == down && width % 2 == 0 && height % 2 == 0 && quarter >= 1 && part > kMargin &&
           part < 0.5 - kMargin;
}

// Straight 8-bit R, G, B, A pixels weighted by alpha as floats and averaged two by two, made
// as they are asked for; the image's sides are even.
struct HalvedPixels {
    const std::uint8_t* rgba = nullptr;
    std::size_t stride = 0;
};

int generateHalved(VipsRegion* out, void*, void* state, void*, gboolean*) {
    const auto& source = *static_cast<const HalvedPixels*>(state);
    const VipsRect& area = out->valid;
    for (int y = area.top; y < VIPS_RECT_BOTTOM(&area); ++y) {
        const std::uint8_t* top = source.rgba + static_cast<std::size_t>(y) * 2 * source.stride +
                                  static_cast<std::size_t>(area.left) * 8;
        const std::uint8_t* bottom = top + source.stride;
        auto* to = reinterpret_cast<float*>(VIPS_REGION_ADDR(out, area.left, y));
        for (int x = 0; x < area.width; ++x, top += 8, bottom += 8, to += 4) {
            for (int band = 0; band < 3; ++band) {
                const unsigned sum =
                    top[band] * unsigned{top[3]} + top[band + 4] * unsigned{top[7]} +
                    bottom[band] * unsigned{bottom[3]} + bottom[band + 4] * unsigned{bottom[7]};
                to[band] = static_cast<float>(sum) * (1.0F / (255 * 4));
            }
            to[3] = static_cast<float>(unsigned{top[3]} + top[7] + bottom[3] + bottom[7]) * 0.25F;
        }
    }
    return 0;
}

}  // namespace

ArtworkExtent ArtworkImaging::extentOf(const std::filesystem::path& file,
                                       const ArtworkInfo& artwork) {
    vips::ensureStarted();
    Image image;
    *image.out() = imaging::openArtwork(file);
    if (image.get() == nullptr) {
        vips::fail("The image could not be read");
    }
    std::optional<Dpi> stored = artwork.format == "png"    ? pngDpi(file)
                                : artwork.format == "webp" ? std::nullopt
                                                           : taggedDpi(image.get());
    Dpi dpi = stored && plausible(*stored) ? *stored : Dpi{kDefaultDpi, kDefaultDpi};
    ArtworkExtent extent{artwork.width, artwork.height, 0, 0};
    // An orientation that turns the picture a quarter makes it, upright, as tall as it is wide.
    if (vips_image_get_orientation_swap(image.get()) != 0) {
        std::swap(extent.width, extent.height);
        std::swap(dpi.x, dpi.y);
    }
    extent.widthMM = extent.width * kMillimetresPerInch / dpi.x;
    extent.heightMM = extent.height * kMillimetresPerInch / dpi.y;
    return extent;
}

std::string ArtworkImaging::detectFormat(const std::filesystem::path& file) {
    vips::ensureStarted();
    const char* loader = vips_foreign_find_load(file.c_str());
    if (loader == nullptr) {
        vips::takeError();
        throw ProjectError("The file is not an image that can be imported: " +
                           file.filename().string());
    }
    std::string format = formatOfLoader(loader);
    if (format.empty()) {
        throw ProjectError(
            "The file format is not supported (PNG, JPEG, TIFF, WebP and PDF are): " +
            file.filename().string());
    }
    return format;
}

ArtworkInfo ArtworkImaging::probeRaster(const std::filesystem::path& file) {
    std::string format = detectFormat(file);
    if (format == "pdf") {
        throw ProjectError("PDF files are imported page by page through the PDF import.");
    }
    Image image;
    *image.out() = imaging::openArtwork(file);
    if (image.get() == nullptr) {
        vips::fail("The image could not be read");
    }
    return ArtworkInfo{std::move(format), vips_image_get_width(image.get()),
                       vips_image_get_height(image.get())};
}

void ArtworkImaging::verifyDecodes(const std::filesystem::path& file,
                                   const std::atomic<bool>& cancelled) {
    vips::ensureStarted();
    Image image;
    *image.out() = imaging::openArtwork(file, imaging::ArtworkAccess::sequential, &cancelled);
    if (image.get() == nullptr) {
        vips::fail("The image could not be read", cancelled);
    }
    double average = 0;
    if (vips_avg(image.get(), &average, nullptr) != 0) {
        vips::fail("The image could not be decoded whole", cancelled);
    }
}

std::string ArtworkImaging::headerMismatch(const ArtworkInfo& declared,
                                           std::span<const std::uint8_t> head) {
    std::string notIt = "it is not the " + declared.format + " image its description says";
    if (declared.format == "png") {
        const auto size = pngSize(head);
        if (!size) {
            return notIt;
        }
        if (size->first != static_cast<std::uint32_t>(declared.width) ||
            size->second != static_cast<std::uint32_t>(declared.height)) {
            return "its size is not the one its description gives";
        }
        return {};
    }
    const bool matches =
        declared.format == "jpeg"   ? startsWith(head, "\xFF\xD8\xFF")
        : declared.format == "tiff" ? startsWith(head, std::string_view("II*\0", 4)) ||
                                          startsWith(head, std::string_view("MM\0*", 4)) ||
                                          startsWith(head, std::string_view("II+\0", 4)) ||
                                          startsWith(head, std::string_view("MM\0+", 4))
        : declared.format == "webp" ? startsWith(head, "RIFF") && startsWith(head, "WEBP", 8)
                                    : false;
    return matches ? std::string() : notIt;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> ArtworkImaging::pngSize(
    std::span<const std::uint8_t> head) {
    // The signature, then IHDR with the width and height.
    if (head.size() < kHeaderBytes || !startsWith(head, "\x89PNG\r\n\x1A\n") ||
        !startsWith(head, "IHDR", 12)) {
        return std::nullopt;
    }
    return std::pair(bigEndian32(head, 16), bigEndian32(head, 20));
}

std::vector<std::uint8_t> ArtworkImaging::renderPng(const std::filesystem::path& file, int maxSide,
                                                    const std::atomic<bool>& cancelled) {
    vips::ensureStarted();
    Image scaled;
    if (imaging::thumbnailArtwork(file, maxSide, scaled.out(), &cancelled) != 0) {
        vips::fail("The image could not be read", cancelled);
    }
    Image display;
    toDisplayForm(scaled, display);
    return encodePng(display, cancelled);
}

std::vector<std::uint8_t> ArtworkImaging::renderPng(const std::uint8_t* rgba, int width, int height,
                                                    int maxSide,
                                                    const std::atomic<bool>& cancelled) {
    vips::ensureStarted();
    // The thumbnail of a file whose loader cannot shrink, step by step: the colours weighted by
    // alpha, scaled down (never up), unweighted. The thumbnail operation handed an image in
    // memory makes the same pixels with twice the work.
    const double shrink = static_cast<double>(std::max(width, height)) / maxSide;
    // No side goes below one pixel.
    const double across = std::max(1.0, std::min(shrink, static_cast<double>(width)));
    const double down = std::max(1.0, std::min(shrink, static_cast<double>(height)));
    Image weighted;
    double scale = 1.0;
    HalvedPixels halved{rgba, static_cast<std::size_t>(width) * 4};
    if (halvesExactly(width, height, across, down)) {
        *weighted.out() = vips_image_new();
        vips_image_init_fields(weighted.get(), width / 2, height / 2, 4, VIPS_FORMAT_FLOAT,
                               VIPS_CODING_NONE, VIPS_INTERPRETATION_sRGB, 1.0, 1.0);
        if (vips_image_pipelinev(weighted.get(), VIPS_DEMAND_STYLE_ANY, nullptr) != 0 ||
            vips_image_generate(weighted.get(), nullptr, generateHalved, nullptr, &halved,
                                nullptr) != 0) {
            vips::fail("The image could not be scaled");
        }
        scale = 2.0;
    } else {
        Image memory;
        *memory.out() = vips_image_new_from_memory(
            rgba, static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, width,
            height, 4, VIPS_FORMAT_UCHAR);
        Image straight;
        if (memory.get() == nullptr ||
            vips_copy(memory.get(), straight.out(), "interpretation", VIPS_INTERPRETATION_sRGB,
                      nullptr) != 0 ||
            vips_premultiply(straight.get(), weighted.out(), nullptr) != 0) {
            vips::fail("The image could not be scaled");
        }
    }
    Image resized;
    Image straight;
    Image scaled;
    if (vips_resize(weighted.get(), resized.out(), scale / across, "vscale", scale / down,
                    nullptr) != 0 ||
        vips_unpremultiply(resized.get(), straight.out(), nullptr) != 0 ||
        vips_cast(straight.get(), scaled.out(), VIPS_FORMAT_UCHAR, nullptr) != 0) {
        vips::fail("The image could not be scaled");
    }
    Image display;
    toDisplayForm(scaled, display);
    return encodePng(display, cancelled);
}

std::vector<std::uint8_t> ArtworkImaging::placeholderPng(int side) {
    vips::ensureStarted();
    Image black;
    Image white;
    if (vips_black(black.out(), side, side, "bands", 3, nullptr) != 0 ||
        vips_linear1(black.get(), white.out(), 1.0, 255.0, nullptr) != 0) {
        vips::fail("The placeholder image could not be drawn");
    }
    Image display;
    toDisplayForm(white, display);
    return encodePng(display, vips::neverCancelled());
}

}  // namespace vesk::engine
