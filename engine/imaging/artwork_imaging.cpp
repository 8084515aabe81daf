// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "imaging/artwork_imaging.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <utility>

#include "base/engine_error.h"
#include "base/file_io.h"
#include "imaging/artwork_format.h"
#include "imaging/artwork_loader.h"
#include "imaging/growing_file.h"
#include "imaging/image_library.h"
#include "imaging/png_chunk_filter.h"
#include "imaging/premultiplied.h"

namespace vesk::engine {

namespace {

using imaging::Image;

// The imaging kit's failure in the engine's words.
[[noreturn]] void fail(const std::string& what, const std::atomic<bool>& cancelled) {
    try {
        imaging::fail(what, &cancelled);
    } catch (const imaging::ImagingError& error) {
        throw EngineError::from(error);
    }
}

[[noreturn]] void fail(const std::string& what) {
    fail(what, imaging::neverStopped());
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

// `failure` says what failed when the pixels do not come: the encoder is what pulls them through
// the pipeline, decoding the file.
std::vector<std::uint8_t> encodePng(const Image& image, const std::atomic<bool>& cancelled,
                                    const char* failure = "The image could not be encoded") {
    const imaging::StopHook hook(image.get(), &cancelled);
    void* buffer = nullptr;
    std::size_t length = 0;
    if (vips_pngsave_buffer(image.get(), &buffer, &length, "strip", TRUE, nullptr) != 0) {
        fail(failure, cancelled);
    }
    std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(buffer),
                                    static_cast<std::uint8_t*>(buffer) + length);
    g_free(buffer);
    return withoutPngChunk(bytes, "pHYs");
}

constexpr std::array<std::uint8_t, 4> kIhdr = {'I', 'H', 'D', 'R'};

std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
}

constexpr double kMillimetresPerInch = 25.4;

// Files carry any numbers: one pixel a metre across and billions down would lay the picture out
// kilometres wide and too flat to print. Such a resolution counts as none.
constexpr double kFewestDpi = 1;
constexpr double kMostDpi = 1e6;
constexpr double kMostPixelAspect = 100;

bool plausible(const imaging::Resolution& dpi) {
    const auto within = [](double value) {
        return std::isfinite(value) && value >= kFewestDpi && value <= kMostDpi;
    };
    return within(dpi.x) && within(dpi.y) &&
           std::max(dpi.x, dpi.y) <= kMostPixelAspect * std::min(dpi.x, dpi.y);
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

struct ThumbnailScale {
    AxisScale across;
    AxisScale down;
};

// Scaled down (never up) to fit maxSide × maxSide; no side goes below one pixel.
ThumbnailScale thumbnailScale(int width, int height, int maxSide) {
    const double shrink = static_cast<double>(std::max(width, height)) / maxSide;
    const double across = std::max(1.0, std::min(shrink, static_cast<double>(width)));
    const double down = std::max(1.0, std::min(shrink, static_cast<double>(height)));
    return ThumbnailScale{axisScale(across, width), axisScale(down, height)};
}

// The blocks averaged (colours weighted by alpha where there is alpha) filtered down to the
// thumbnail, in `format` again, as a PNG.
std::vector<std::uint8_t> thumbnailOfBlocks(const Image& blocks, const ThumbnailScale& scale,
                                            bool alpha, VipsBandFormat format,
                                            const std::atomic<bool>& cancelled) {
    Image scaled;
    if (vips_resize(blocks.get(), scaled.out(), scale.across.scale, "vscale", scale.down.scale,
                    nullptr) != 0) {
        fail("The image could not be scaled");
    }
    if (alpha) {
        scaled.then(
            [](VipsImage* in, VipsImage** out) { return vips_unpremultiply(in, out, nullptr); },
            "The image could not be scaled");
        scaled.then([format](VipsImage* in,
                             VipsImage** out) { return vips_cast(in, out, format, nullptr); },
                    "The image could not be scaled");
    }
    Image display;
    toDisplayForm(scaled, display);
    return encodePng(display, cancelled);
}

// Formats whose decoders read the file at a fraction of its size (JPEG), or only whole in one
// call (WebP): the proof takes them through the thumbnailer. The others it reads row by row.
bool thumbnailedForProof(const imaging::ArtworkFormat* format) {
    return format != nullptr &&
           (format->decodesScaled || format->decoding == imaging::Decoding::whole);
}

// Artwork decoded at its full size, scaled down as the thumbnailer scales (premultiplied, a box
// shrink then Lanczos 3). Artwork under twice the gap times the proof's side, which no box
// shrink comes before, is filtered down before across, as the thumbnailer does: across, the
// costlier pass, then runs on the proof's rows alone, and the rows down holds are under four
// proof sides wide. Larger artwork goes across before down: only the rows under way are held at
// its width, however wide it is, where down first holds many rows of it on every thread. The
// order moves about one sample in a thousand of a photograph by a level. Artwork with alpha is
// taken to 8 bits first, as the print takes it, and scaled premultiplied in 16-bit integers
// (imaging/premultiplied.h).
void reduceInRows(Image& image, bool toSrgbFirst) {
    VipsImage* in = image.get();
    const bool alpha = vips_image_hasalpha(in) != 0;
    const bool sixteen = in->BandFmt == VIPS_FORMAT_USHORT && !toSrgbFirst && !alpha;
    const VipsInterpretation space =
        in->Bands < 3 ? (sixteen ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W)
                      : (sixteen ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB);
    if (toSrgbFirst || alpha) {
        image.then(imaging::toEightBitRgb, "The artwork could not be converted");
    } else {
        image.then([&](VipsImage* from,
                       VipsImage** out) { return vips_colourspace(from, out, space, nullptr); },
                   "The artwork could not be converted");
    }
    const double shrink =
        std::max(1.0, static_cast<double>(std::max(image.get()->Xsize, image.get()->Ysize)) /
                          ArtworkImaging::kProofSide);
    constexpr const char* kScaling = "The artwork could not be scaled";
    if (alpha) {
        image.then(imaging::premultiplyInShorts, kScaling);
    }
    if (shrink > 1.0) {
        constexpr double kGap = 2.0;
        const auto down = [&](VipsImage* from, VipsImage** out) {
            return vips_reducev(from, out, shrink, "kernel", VIPS_KERNEL_LANCZOS3, "gap", kGap,
                                nullptr);
        };
        const auto across = [&](VipsImage* from, VipsImage** out) {
            return vips_reduceh(from, out, shrink, "kernel", VIPS_KERNEL_LANCZOS3, "gap", kGap,
                                nullptr);
        };
        if (shrink < 2 * kGap) {
            image.then(down, kScaling);
            image.then(across, kScaling);
        } else {
            image.then(across, kScaling);
            // Rows across the proof's width are cheap to keep; down then reads them in order.
            image.then(
                [](VipsImage* from, VipsImage** out) {
                    return vips_sequential(from, out, "tile_height", 16, nullptr);
                },
                kScaling);
            image.then(down, kScaling);
        }
    }
    if (alpha) {
        image.then(imaging::unpremultiplyToBytes, kScaling);
    }
    // Turned upright at the proof's size, once it is made: the rows come in the file's order.
    if (vips_image_get_orientation(image.get()) != 1) {
        image.then([](VipsImage* from,
                      VipsImage** out) { return (*out = vips_image_copy_memory(from)) ? 0 : -1; },
                   kScaling);
        image.then(
            [](VipsImage* from, VipsImage** out) { return vips_autorot(from, out, nullptr); },
            "The artwork could not be turned upright");
    }
}

// The artwork file of that format, opened for reading in order, made the proof's input (see
// proofInput).
std::vector<std::uint8_t> reduceForProof(const std::filesystem::path& file,
                                         const imaging::ArtworkFormat* format,
                                         const std::atomic<bool>* stop, Image& image) {
    // CMYK artwork goes to sRGB as the print takes it, before it is scaled: the tone and the
    // separation then work on the very colours the print's do.
    const bool cmyk = vips_image_guess_interpretation(image.get()) == VIPS_INTERPRETATION_CMYK;
    if (!cmyk && thumbnailedForProof(format)) {
        image.then(
            [&](VipsImage*, VipsImage** out) {
                return imaging::thumbnailArtwork(file, ArtworkImaging::kProofSide, out, stop);
            },
            "The artwork could not be read");
    } else {
        reduceInRows(image, cmyk);
    }
    std::vector<std::uint8_t> profile;
    if (!cmyk) {
        profile = imaging::embeddedRgbProfile(image.get());
    }
    image.then(imaging::toEightBitRgb, "The artwork could not be converted");
    const int bands = vips_image_get_bands(image.get());
    if (bands < 3) {
        throw imaging::ImagingError("The artwork's colour channels could not be read.");
    }
    if (bands > 4) {
        image.then([&](VipsImage* in,
                       VipsImage** out) { return vips_extract_band(in, out, 0, "n", 4, nullptr); },
                   "The artwork could not be converted");
    }
    return profile;
}

// The proof input made at import, kept for the proof in libvips' own format with exactly the
// profile the proof takes, or nothing: the proof then decodes the artwork itself.
void keepProofInput(const Image& input, const std::vector<std::uint8_t>& profile,
                    const std::filesystem::path& target) {
    Image kept;
    if (vips_copy(input.get(), kept.out(), nullptr) == 0) {
        vips_image_remove(kept.get(), VIPS_META_ICC_NAME);
        if (!profile.empty()) {
            vips_image_set_blob_copy(kept.get(), VIPS_META_ICC_NAME, profile.data(),
                                     profile.size());
        }
        if (vips_vipssave(kept.get(), target.c_str(), nullptr) == 0) {
            return;
        }
    }
    imaging::takeLibraryError();
    removeQuietly(target);
}

// The thumbnail of artwork (`image`, opened sequentially from `file`), made from its proof input
// in memory: decoding that takes all of the file's data, as the proof takes it.
std::vector<std::uint8_t> decodeToProofInput(Image& image, const std::filesystem::path& file,
                                             const imaging::ArtworkFormat* format,
                                             int thumbnailSide, const std::atomic<bool>& cancelled,
                                             const std::filesystem::path& keep) {
    if (image.get() == nullptr) {
        fail("The image could not be read", cancelled);
    }
    const int side = std::max(image.get()->Xsize, image.get()->Ysize);
    std::vector<std::uint8_t> profile;
    try {
        profile = reduceForProof(file, format, &cancelled, image);
    } catch (const imaging::ImagingError& error) {
        throw EngineError::from(error);
    }
    Image input;
    {
        const imaging::StopHook hook(image.get(), &cancelled);
        *input.out() = vips_image_copy_memory(image.get());
    }
    if (input.get() == nullptr) {
        fail("The image could not be decoded whole", cancelled);
    }
    Image thumbnail;
    if (vips_thumbnail_image(input.get(), thumbnail.out(), thumbnailSide, "height", thumbnailSide,
                             "size", VIPS_SIZE_DOWN, nullptr) != 0) {
        fail("The image could not be scaled");
    }
    Image display;
    toDisplayForm(thumbnail, display);
    std::vector<std::uint8_t> png = encodePng(display, cancelled);
    if (!keep.empty() && std::max(input.get()->Xsize, input.get()->Ysize) < side) {
        keepProofInput(input, profile, keep);
    }
    return png;
}

}  // namespace

EngineError EngineError::from(const imaging::ImagingError& error) {
    return EngineError(error.stopped() ? kLoadCancelled : error.what());
}

ArtworkExtent ArtworkImaging::extentOf(const std::filesystem::path& file,
                                       const ArtworkInfo& artwork) {
    imaging::requireImageLibrary();
    Image image;
    *image.out() = imaging::openArtwork(file);
    if (image.get() == nullptr) {
        fail("The image could not be read");
    }
    const imaging::ArtworkFormat* format = imaging::artworkFormat(artwork.format);
    const std::optional<imaging::Resolution> stored =
        format == nullptr ? std::nullopt : format->resolution(file, image.get());
    imaging::Resolution dpi =
        stored && plausible(*stored) ? *stored : imaging::Resolution{kDefaultDpi, kDefaultDpi};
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
    // The leading bytes alone: a decoder's own guess may read a file that is none of these
    // formats to its end first.
    const std::vector<std::uint8_t> head = imaging::fileHead(file);
    if (const imaging::ArtworkFormat* format = imaging::formatOfHead(head)) {
        return std::string(format->name);
    }
    const bool image = vips_foreign_find_load_buffer(head.data(), head.size()) != nullptr;
    imaging::takeLibraryError();
    if (!image) {
        throw EngineError("The file is not an image that can be imported: " +
                          file.filename().string());
    }
    throw EngineError("The file format is not supported (PNG, JPEG, TIFF, WebP and PDF are): " +
                      file.filename().string());
}

ArtworkInfo ArtworkImaging::probeRaster(const std::filesystem::path& file) {
    std::string format = detectFormat(file);
    if (!imaging::artworkFormat(format)->isArtwork()) {
        throw EngineError("PDF files are imported page by page through the PDF import.");
    }
    Image image;
    *image.out() = imaging::openArtwork(file);
    if (image.get() == nullptr) {
        fail("The image could not be read");
    }
    return ArtworkInfo{std::move(format), vips_image_get_width(image.get()),
                       vips_image_get_height(image.get())};
}

std::vector<std::uint8_t> ArtworkImaging::decodeWhole(const std::filesystem::path& file,
                                                      int thumbnailSide,
                                                      const std::atomic<bool>& cancelled,
                                                      const std::filesystem::path& keepProofInput) {
    imaging::requireImageLibrary();
    Image image;
    *image.out() = imaging::openArtwork(file, imaging::ArtworkAccess::sequential, &cancelled);
    return decodeToProofInput(image, file, imaging::formatOfHead(imaging::fileHead(file)),
                              thumbnailSide, cancelled, keepProofInput);
}

std::vector<std::uint8_t> ArtworkImaging::decodeWhileWritten(
    const imaging::GrowingFile& png, int thumbnailSide, const std::atomic<bool>& cancelled,
    const std::filesystem::path& keepProofInput) {
    imaging::requireImageLibrary();
    Image image;
    *image.out() = imaging::openArtworkWhileWritten(png, cancelled);
    return decodeToProofInput(image, png.file(), &imaging::pngFormat(), thumbnailSide, cancelled,
                              keepProofInput);
}

std::vector<std::uint8_t> ArtworkImaging::proofInput(const std::filesystem::path& file,
                                                     const std::atomic<bool>* stop,
                                                     imaging::Image& image) {
    *image.out() = imaging::openArtwork(file, imaging::ArtworkAccess::sequential, stop);
    if (image.get() == nullptr) {
        imaging::fail("The artwork could not be read");
    }
    return reduceForProof(file, imaging::formatOfHead(imaging::fileHead(file)), stop, image);
}

std::filesystem::path ArtworkImaging::keptProofInputFile(const std::filesystem::path& artworkFile,
                                                         std::uint32_t crc) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", crc);
    return artworkFile.parent_path() / (artworkFile.stem().string() + "-" + hex + ".proof.v");
}

std::optional<std::vector<std::uint8_t>> ArtworkImaging::keptProofInput(
    const std::filesystem::path& artworkFile, std::uint32_t crc, imaging::Image& image) {
    const std::filesystem::path file = keptProofInputFile(artworkFile, crc);
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error) || !imaging::startImageLibrary()) {
        return std::nullopt;
    }
    Image kept(vips_image_new_from_file(file.c_str(), nullptr));
    if (!kept || kept.get()->BandFmt != VIPS_FORMAT_UCHAR ||
        (kept.get()->Bands != 3 && kept.get()->Bands != 4) ||
        std::max(kept.get()->Xsize, kept.get()->Ysize) > kProofSide) {
        imaging::takeLibraryError();
        return std::nullopt;
    }
    // Kept with the very profile the proof takes, which was checked when it was kept.
    std::vector<std::uint8_t> profile = imaging::embeddedProfile(kept.get());
    image = std::move(kept);
    return profile;
}

std::string ArtworkImaging::headerMismatch(const ArtworkInfo& declared,
                                           std::span<const std::uint8_t> head) {
    std::string notIt = "it is not the " + declared.format + " image its description says";
    if (declared.format == imaging::pngFormat().name) {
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
    const imaging::ArtworkFormat* format = imaging::artworkFormat(declared.format);
    return format != nullptr && format->isArtwork() && format->matches(head) ? std::string()
                                                                             : notIt;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> ArtworkImaging::pngSize(
    std::span<const std::uint8_t> head) {
    // The signature, then IHDR with the width and height.
    if (head.size() < kHeaderBytes || !imaging::pngFormat().matches(head) ||
        !std::equal(kIhdr.begin(), kIhdr.end(), head.begin() + 12)) {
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
    const auto [horizontal, vertical] = thumbnailScale(width, height, maxSide);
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
        throw EngineError("The image could not be scaled: rows are missing.");
    }
    imaging::requireImageLibrary();
    Image blocks;
    *blocks.out() = vips_image_new_from_memory(
        _blocks.data(), _blocks.size() * sizeof(float), _blocksAcross,
        static_cast<int>(_blocks.size() / _sums.size()), 4, VIPS_FORMAT_FLOAT);
    Image weighted;
    if (blocks.get() == nullptr || vips_copy(blocks.get(), weighted.out(), "interpretation",
                                             VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
        fail("The image could not be scaled");
    }
    ThumbnailScale scale;
    scale.across.scale = _scaleAcross;
    scale.down.scale = _scaleDown;
    return thumbnailOfBlocks(weighted, scale, true, VIPS_FORMAT_UCHAR, cancelled);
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
