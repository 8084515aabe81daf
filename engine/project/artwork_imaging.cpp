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
#include "imaging/image_library.h"
#include "project/png_chunk_filter.h"
#include "project/project_error.h"

namespace vesk::engine {

namespace {

using imaging::Image;

// The imaging kit's failure in the project's words.
[[noreturn]] void fail(const std::string& what, const std::atomic<bool>& cancelled) {
    try {
        imaging::fail(what, &cancelled);
    } catch (const imaging::ImagingError& error) {
        throw ProjectError::from(error);
    }
}

[[noreturn]] void fail(const std::string& what) {
    fail(what, imaging::neverStopped());
}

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
        fail("The image could not be converted");
    }
    if (vips_cast_uchar(converted.get(), out.out(), nullptr) != 0) {
        fail("The image could not be converted");
    }
}

std::vector<std::uint8_t> encodePng(const Image& image, const std::atomic<bool>& cancelled) {
    const imaging::StopHook hook(image.get(), &cancelled);
    void* buffer = nullptr;
    std::size_t length = 0;
    if (vips_pngsave_buffer(image.get(), &buffer, &length, "strip", TRUE, nullptr) != 0) {
        fail("The image could not be encoded", cancelled);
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

// How libvips scales a side down by `shrink`: onto the nearest whole number of pixels, first
// averaging blocks of as many pixels as leave at least twice as much to filter, then filtering
// the rest.
struct AxisScale {
    int block = 1;
    int blocks = 1;
    // How far the blocks reach past each end of the side.
    int overhang = 0;
    // From the blocks to the thumbnail.
    double scale = 1;
};

AxisScale axisScale(double shrink, int side) {
    const auto rounded = [](double value) { return static_cast<int>(std::floor(value + 0.5)); };
    const double reduce = 1.0 / (1.0 / shrink);  // as libvips takes it from the scale
    const int target = std::max(1, rounded(side / reduce));
    const int block =
        std::max(1, static_cast<int>(std::floor(static_cast<double>(side) / target / 2)));
    const int blocks = (side + block - 1) / block;
    // libvips's blocks start at the first pixel, the last filled out with copies of the last
    // pixel, and are filtered as if that one were only as large as its part within the side.
    const int overhang = (blocks * block - side) / 2;
    // The same filter, unless the blocks, a little more than the side, would make a pixel more.
    const double scale = 1.0 / shrink * block;
    return AxisScale{
        block, blocks, overhang,
        rounded(blocks / (1.0 / scale)) == target ? scale : static_cast<double>(target) / blocks};
}

}  // namespace

ProjectError ProjectError::from(const imaging::ImagingError& error) {
    return ProjectError(error.stopped() ? kLoadCancelled : error.what());
}

ArtworkExtent ArtworkImaging::extentOf(const std::filesystem::path& file,
                                       const ArtworkInfo& artwork) {
    imaging::requireImageLibrary();
    Image image;
    *image.out() = imaging::openArtwork(file);
    if (image.get() == nullptr) {
        fail("The image could not be read");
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
    imaging::requireImageLibrary();
    const char* loader = vips_foreign_find_load(file.c_str());
    if (loader == nullptr) {
        imaging::takeLibraryError();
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
        fail("The image could not be read");
    }
    return ArtworkInfo{std::move(format), vips_image_get_width(image.get()),
                       vips_image_get_height(image.get())};
}

void ArtworkImaging::verifyDecodes(const std::filesystem::path& file,
                                   const std::atomic<bool>& cancelled) {
    imaging::requireImageLibrary();
    Image image;
    *image.out() = imaging::openArtwork(file, imaging::ArtworkAccess::sequential, &cancelled);
    if (image.get() == nullptr) {
        fail("The image could not be read", cancelled);
    }
    double average = 0;
    if (vips_avg(image.get(), &average, nullptr) != 0) {
        fail("The image could not be decoded whole", cancelled);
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
    imaging::requireImageLibrary();
    Image scaled;
    if (imaging::thumbnailArtwork(file, maxSide, scaled.out(), &cancelled) != 0) {
        fail("The image could not be read", cancelled);
    }
    Image display;
    toDisplayForm(scaled, display);
    return encodePng(display, cancelled);
}

// The thumbnail of a file whose loader cannot shrink, step by step: the colours weighted by
// alpha, scaled down (never up), unweighted. Averaging the blocks as the rows come costs a
// fraction of what handing libvips the whole image does.
ArtworkImaging::RowThumbnail::RowThumbnail(int width, int height, int maxSide)
    : _width(width), _height(height) {
    const double shrink = static_cast<double>(std::max(width, height)) / maxSide;
    // No side goes below one pixel.
    const double across = std::max(1.0, std::min(shrink, static_cast<double>(width)));
    const double down = std::max(1.0, std::min(shrink, static_cast<double>(height)));
    const AxisScale horizontal = axisScale(across, width);
    const AxisScale vertical = axisScale(down, height);
    _blockWidth = horizontal.block;
    _blockHeight = vertical.block;
    _blocksAcross = horizontal.blocks;
    _overhangX = horizontal.overhang;
    _overhangY = vertical.overhang;
    _scaleAcross = horizontal.scale;
    _scaleDown = vertical.scale;
    const int blocksDown = vertical.blocks;
    _sums.assign(static_cast<std::size_t>(_blocksAcross) * 4, 0);
    _lastRow.assign(_sums.size(), 0);
    _blocks.reserve(_sums.size() * static_cast<std::size_t>(blocksDown));
}

void ArtworkImaging::RowThumbnail::add(const std::uint8_t* rgba, int count) {
    const std::size_t stride = static_cast<std::size_t>(_width) * 4;
    for (int row = 0; row < count && _rowsIn < _height; ++row, rgba += stride) {
        std::uint64_t* sums = _lastRow.data();
        for (int block = 0; block < _blocksAcross; ++block, sums += 4) {
            const int start = block * _blockWidth - _overhangX;
            const int end = start + _blockWidth;
            const int from = std::max(0, start);
            const int to = std::min(_width, end);
            // At most a block's width of 255 × 255 each.
            std::uint32_t red = 0;
            std::uint32_t green = 0;
            std::uint32_t blue = 0;
            std::uint32_t alpha = 0;
            const auto take = [&](const std::uint8_t* sample, std::uint32_t times) {
                const std::uint32_t weight = sample[3] * times;
                red += sample[0] * weight;
                green += sample[1] * weight;
                blue += sample[2] * weight;
                alpha += weight;
            };
            for (const std::uint8_t *pixel = rgba + from * 4, *const last = rgba + to * 4;
                 pixel != last; pixel += 4) {
                take(pixel, 1);
            }
            if (from > start) {
                take(rgba + from * 4, static_cast<std::uint32_t>(from - start));
            }
            if (to < end) {
                take(rgba + (to - 1) * 4, static_cast<std::uint32_t>(end - to));
            }
            sums[0] = red;
            sums[1] = green;
            sums[2] = blue;
            sums[3] = alpha;
        }
        const auto times = static_cast<std::uint64_t>(_rowsIn == 0 ? 1 + _overhangY : 1);
        for (std::size_t at = 0; at < _sums.size(); ++at) {
            _sums[at] += _lastRow[at] * times;
        }
        ++_rowsIn;
        if (const int rowsOfBlock = (_rowsIn + _overhangY) % _blockHeight; rowsOfBlock == 0) {
            endBlockRow();
        } else if (_rowsIn == _height) {
            const auto copies = static_cast<std::uint64_t>(_blockHeight - rowsOfBlock);
            for (std::size_t at = 0; at < _sums.size(); ++at) {
                _sums[at] += _lastRow[at] * copies;
            }
            endBlockRow();
        }
    }
}

void ArtworkImaging::RowThumbnail::endBlockRow() {
    const auto pixels = static_cast<float>(_blockWidth * _blockHeight);
    for (std::size_t at = 0; at < _sums.size(); at += 4) {
        const std::uint64_t* const block = _sums.data() + at;
        const auto alpha = static_cast<float>(block[3]);
        for (std::size_t band = 0; band < 3; ++band) {
            // A pixel alone is weighted as libvips weights it, to the last bit.
            _blocks.push_back(pixels != 1.0F ? static_cast<float>(block[band]) / (255.0F * pixels)
                              : block[3] == 0
                                  ? 0.0F
                                  : static_cast<float>(block[band] / block[3]) * (alpha / 255.0F));
        }
        _blocks.push_back(alpha / pixels);
    }
    std::fill(_sums.begin(), _sums.end(), 0);
}

std::vector<std::uint8_t> ArtworkImaging::RowThumbnail::png(
    const std::atomic<bool>& cancelled) const {
    if (_rowsIn < _height) {
        throw ProjectError("The image could not be scaled: rows are missing.");
    }
    imaging::requireImageLibrary();
    Image blocks;
    *blocks.out() = vips_image_new_from_memory(
        _blocks.data(), _blocks.size() * sizeof(float), _blocksAcross,
        static_cast<int>(_blocks.size() / _sums.size()), 4, VIPS_FORMAT_FLOAT);
    Image weighted;
    Image resized;
    Image straight;
    Image scaled;
    if (blocks.get() == nullptr ||
        vips_copy(blocks.get(), weighted.out(), "interpretation", VIPS_INTERPRETATION_sRGB,
                  nullptr) != 0 ||
        vips_resize(weighted.get(), resized.out(), _scaleAcross, "vscale", _scaleDown, nullptr) !=
            0 ||
        vips_unpremultiply(resized.get(), straight.out(), nullptr) != 0 ||
        vips_cast(straight.get(), scaled.out(), VIPS_FORMAT_UCHAR, nullptr) != 0) {
        fail("The image could not be scaled");
    }
    Image display;
    toDisplayForm(scaled, display);
    return encodePng(display, cancelled);
}

std::vector<std::uint8_t> ArtworkImaging::placeholderPng(int side) {
    imaging::requireImageLibrary();
    Image black;
    Image white;
    if (vips_black(black.out(), side, side, "bands", 3, nullptr) != 0 ||
        vips_linear1(black.get(), white.out(), 1.0, 255.0, nullptr) != 0) {
        fail("The placeholder image could not be drawn");
    }
    Image display;
    toDisplayForm(white, display);
    return encodePng(display, imaging::neverStopped());
}

}  // namespace vesk::engine
