// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "output/render/page_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <sys/mman.h>
#include <vips/vips.h>

#include "base/engine_error.h"
#include "base/file_io.h"
#include "imaging/artwork_loader.h"
#include "imaging/colour_management.h"
#include "imaging/image_library.h"
#include "imaging/memory_hints.h"
#include "imaging/plate_rules.h"
#include "imaging/premultiplied.h"
#include "output/render/worker_pool.h"
#include "output/stream/output_error.h"
#include "project/project_limits.h"

namespace vesk::engine::output {

namespace {

// Pixels of the page while it is composed: red, green, blue, alpha and the artwork's footprint
// (where the artwork image lies, transparent parts included). A cell's own image has the colour
// alone where it is opaque and fills its cell, 16-bit premultiplied samples where it has alpha
// (imaging/premultiplied.h), and the footprint where it is turned by other than quarter turns.
constexpr int kBands = 5;
constexpr int kAlpha = 3;
constexpr int kFootprint = 4;
constexpr long long kMaxCells = 100'000;
// Rows a worker renders at once. Each request to the image pipeline costs the rows its
// resampling reaches beyond them, so requests stay tall where that costs work; each worker
// holds its part's pixels several times over, in the pipeline's steps and in its own, so they
// stay short where it does not. A cell scaled up reads its few rows of the artwork again at
// little cost; one scaled down shrinks again the rows its kernel reaches, and a cell turned by
// an angle reaches the artwork across the whole box of a request.
constexpr int kScaledUpPartRows = 8;
constexpr int kPartRows = 32;
// Width of the pieces a turned cell is fetched in.
constexpr int kTurnedPieceDots = 256;
// What the steps before the scaling hold for each pixel of the artwork a request reaches, at
// the most: the decoded samples (up to 16 bits) and the 8-bit RGB; where the cell has alpha the
// premultiplied colour in 16 bits and a footprint where it is turned; and where an opaque cell
// is turned by other than quarter turns, an alpha and footprint of its own.
constexpr double kOpaqueSourceBytes = 16;
constexpr double kAlphaSourceBytes = 24;
constexpr double kSourceBytes = 64;
// What scaling 16-bit premultiplied samples holds besides, for each pixel of the artwork it
// shrinks.
constexpr double kPremultipliedScalingBytes = 16;
// Pieces narrower than this cost more in the resampling's overlap than they save.
constexpr int kNarrowestPiece = 16;

using imaging::Image;
using imaging::Profile;
using imaging::Region;
using imaging::Transform;

std::string vipsReason() {
    return imaging::takeLibraryError();
}

// One step of the image pipeline: the operation fills `out` and answers 0 on success.
template <typename Operation>
Image step(const char* what, Operation&& operation) {
    VipsImage* out = nullptr;
    if (operation(&out) != 0 || out == nullptr) {
        const std::string reason = vipsReason();
        throw OutputError(std::string("The artwork could not be prepared (") + what + ")" +
                          (reason.empty() ? "." : ": " + reason));
    }
    return Image(out);
}

int normalisedRotation(int degrees) {
    return ((degrees % 360) + 360) % 360;
}

// Quarter turns land straight on the printer's grid: scaled to the cell's dots, then turned.
Image quarterTurned(Image image, const Placement& place, const Raster& raster, int rotation) {
    const bool swaps = rotation == 90 || rotation == 270;
    const int targetWidth =
        swaps ? dotsOf(place.heightMM, raster.dpiY) : dotsOf(place.widthMM, raster.dpiX);
    const int targetHeight =
        swaps ? dotsOf(place.widthMM, raster.dpiX) : dotsOf(place.heightMM, raster.dpiY);
    if (targetWidth < 1 || targetHeight < 1) {
        throw OutputError("The artwork is too small to print at this resolution.");
    }
    const double hscale = static_cast<double>(targetWidth) / image->Xsize;
    const double vscale = static_cast<double>(targetHeight) / image->Ysize;
    image = step("scale", [&](VipsImage** out) {
        return vips_resize(image.get(), out, hscale, "vscale", vscale, nullptr);
    });
    if (image->Xsize != targetWidth || image->Ysize != targetHeight) {
        image = step("scale", [&](VipsImage** out) {
            return vips_embed(image.get(), out, 0, 0, targetWidth, targetHeight, "extend",
                              VIPS_EXTEND_COPY, nullptr);
        });
    }
    if (rotation != 0) {
        const VipsAngle angle = rotation == 90    ? VIPS_ANGLE_D90
                                : rotation == 180 ? VIPS_ANGLE_D180
                                                  : VIPS_ANGLE_D270;
        image = step("rotation",
                     [&](VipsImage** out) { return vips_rot(image.get(), out, angle, nullptr); });
    }
    return image;
}

// Any other angle: each dot of the turned cell's bounding box is mapped back into the source
// and sampled there, so the work follows the dots printed and no upscaled copy of the artwork
// is ever turned. A source with more pixels than the cell has dots is first brought down to
// about the cell's size at the finer resolution, so the sampling never skips pixels. Samples
// already `premultiplied` are sampled as they are; others are premultiplied by their last band,
// the footprint, while they are sampled.
Image turned(Image image, const Placement& place, const Raster& raster, int rotation,
             bool premultiplied) {
    const double finest = std::max(raster.dpiX, raster.dpiY) / 25.4;
    const double shrinkX = std::min(1.0, place.widthMM * finest / image->Xsize);
    const double shrinkY = std::min(1.0, place.heightMM * finest / image->Ysize);
    if (shrinkX < 1 || shrinkY < 1) {
        image = step("scale", [&](VipsImage** out) {
            return vips_resize(image.get(), out, shrinkX, "vscale", shrinkY, nullptr);
        });
    }
    const double radians = rotation * std::numbers::pi / 180;
    const double cosine = std::cos(radians);
    const double sine = std::sin(radians);
    // Source pixels to millimetres of the upright cell, turned clockwise (rows run down), then
    // to dots.
    const double mmX = place.widthMM / image->Xsize;
    const double mmY = place.heightMM / image->Ysize;
    const double dotsX = raster.dpiX / 25.4;
    const double dotsY = raster.dpiY / 25.4;
    const double a = cosine * mmX * dotsX;
    const double b = -sine * mmY * dotsX;
    const double c = sine * mmX * dotsY;
    const double d = cosine * mmY * dotsY;
    const double boxWidthMM = std::abs(cosine) * place.widthMM + std::abs(sine) * place.heightMM;
    const double boxHeightMM = std::abs(sine) * place.widthMM + std::abs(cosine) * place.heightMM;
    const int boxWidth = static_cast<int>(std::ceil(boxWidthMM * dotsX));
    const int boxHeight = static_cast<int>(std::ceil(boxHeightMM * dotsY));
    if (dotsOf(place.widthMM, raster.dpiX) < 1 || dotsOf(place.heightMM, raster.dpiY) < 1 ||
        boxWidth < 1 || boxHeight < 1) {
        throw OutputError("The artwork is too small to print at this resolution.");
    }
    if (boxWidth > kMaxPageDots || boxHeight > kMaxPageDots) {
        throw OutputError("The artwork is too large to print at this resolution.");
    }
    // The source's centre lands on the box's centre; pixel centres sit half a pixel in.
    const double offsetX = boxWidth / 2.0 - (a * image->Xsize + b * image->Ysize) / 2;
    const double offsetY = boxHeight / 2.0 - (c * image->Xsize + d * image->Ysize) / 2;
    VipsArrayInt* area = vips_array_int_newv(4, 0, 0, boxWidth, boxHeight);
    VipsArrayDouble* background = vips_array_double_newv(1, 0.0);
    try {
        image = step("rotation", [&](VipsImage** out) {
            return vips_affine(image.get(), out, a, b, c, d, "interpolate",
                               vips_interpolate_bilinear_static(), "oarea", area, "idx", 0.5, "idy",
                               0.5, "odx", offsetX - 0.5, "ody", offsetY - 0.5, "extend",
                               VIPS_EXTEND_BACKGROUND, "background", background, "premultiplied",
                               premultiplied ? TRUE : FALSE, nullptr);
        });
    } catch (...) {
        vips_area_unref(VIPS_AREA(area));
        vips_area_unref(VIPS_AREA(background));
        throw;
    }
    vips_area_unref(VIPS_AREA(area));
    vips_area_unref(VIPS_AREA(background));
    return image;
}

// A sequential read serves workers that ask out of order from a cache the image library keeps of
// about this many of the artwork's rows, at its full width.
constexpr double kSequentialRows = 1200;
// Above this a sequential read's cache costs more than decoding the artwork once (into memory,
// or a file of the image library's own when it is large) and reading that where asked.
constexpr double kSequentialCacheBytes = 256.0 * (1 << 20);

// The artwork of one cell, at the printer's resolution, turned and mirrored.
// `sourcePerDot` gets the artwork's pixels for each dot of the upright cell, `sourceBytes` what
// the steps before the scaling hold for each of them.
Image cellImage(const PageJob& job, const std::atomic<bool>* stop,
                std::vector<std::uint8_t>& sourceProfile, double& sourcePerDot,
                double& sourceBytes) {
    const Placement& place = job.placement;
    const Raster& raster = job.raster;
    const int rotation = normalisedRotation(place.rotationDegrees);
    // One upright cell is read once from top to bottom, so the file can be decoded as the rows
    // are asked for, alongside the work on the rows above, instead of all of it first; unless
    // the artwork is so wide that the rows kept for that cost more than decoding it first, or so
    // short that they would be all of it, kept at a cost of their own.
    const bool once = rotation == 0 && place.rows <= 1 && place.columns <= 1;
    const auto open = [&](imaging::ArtworkAccess access) {
        return step("load", [&](VipsImage** out) {
            *out = imaging::openArtwork(job.artwork, access, stop);
            return *out == nullptr ? -1 : 0;
        });
    };
    if (const std::string why = artworkDecodeRefusal(job.artwork, job.wholeDecodePixels);
        !why.empty()) {
        throw OutputError(why);
    }
    Image image = open(once ? imaging::ArtworkAccess::sequential : imaging::ArtworkAccess::random);
    const bool hasAlpha = vips_image_hasalpha(image.get()) != 0;
    const bool quarter = rotation % 90 == 0;
    sourceBytes = hasAlpha ? kAlphaSourceBytes : quarter ? kOpaqueSourceBytes : kSourceBytes;
    // The cell is laid out for the picture as it shows, so a file stored turned is set upright
    // before anything else reads its size.
    const bool upright = vips_image_get_orientation(image.get()) == 1;
    if (once && (!upright || image->Ysize <= kSequentialRows ||
                 image->Xsize * kSequentialRows * sourceBytes > kSequentialCacheBytes)) {
        image = open(imaging::ArtworkAccess::random);
    }
    if (!upright) {
        image = step("orientation",
                     [&](VipsImage** out) { return vips_autorot(image.get(), out, nullptr); });
    }
    sourceProfile = imaging::embeddedRgbProfile(image.get());
    sourcePerDot = static_cast<double>(image->Xsize) * image->Ysize /
                   (std::max(1, dotsOf(place.widthMM, raster.dpiX)) *
                    static_cast<double>(std::max(1, dotsOf(place.heightMM, raster.dpiY))));
    image =
        step("colour", [&](VipsImage** out) { return imaging::toEightBitRgb(image.get(), out); });
    // Artwork turned by quarter turns fills its cell, so the footprint is all of it; opaque, it
    // needs no alpha of its own either, and the scaling has two bands less to do.
    if (hasAlpha) {
        image = step("alpha", [&](VipsImage** out) {
            return imaging::premultiplyInShorts(image.get(), out);
        });
    } else if (!quarter) {
        image = step("alpha", [&](VipsImage** out) {
            return vips_bandjoin_const1(image.get(), out, 255.0, nullptr);
        });
    }
    if (!quarter) {
        image = step("footprint", [&](VipsImage** out) {
            return vips_bandjoin_const1(image.get(), out,
                                        hasAlpha ? imaging::kPremultipliedOpaque : 255.0, nullptr);
        });
    }
    if (quarter) {
        image = quarterTurned(std::move(image), place, raster, rotation);
    } else {
        image = turned(std::move(image), place, raster, rotation, hasAlpha);
    }
    if (place.mirror) {
        image = step("mirror", [&](VipsImage** out) {
            return vips_flip(image.get(), out, VIPS_DIRECTION_HORIZONTAL, nullptr);
        });
    }
    return image;
}

// One ink's dots from the separation's amounts, four bytes a dot, and the dots' coverage; inks
// at full density take the amounts as they are, without a look-up a dot.
template <bool Full>
void inkPlane(const imaging::PlateRules& rules, std::size_t ink, const std::uint8_t* amounts,
              const std::uint8_t* alphas, std::uint8_t* __restrict plane, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const int alpha = alphas[i * kBands];
        const std::uint8_t amount = Full ? amounts[i * 4] : rules.ink(ink, amounts[i * 4]);
        plane[i] = alpha == 255 ? amount : static_cast<std::uint8_t>((amount * alpha + 127) / 255);
    }
}

struct CellRow {
    int top = 0;
    std::vector<int> lefts;
};

// The widest piece, up to `widest` dots, whose request keeps what the pipeline holds at the
// artwork's resolution within `budget` bytes. A request of w × `rows` dots reaches the
// artwork's pixels under its box as turned, and as far again as the resampling reaches.
int pieceWidthWithin(int widest, int rows, double sourcePerDot, double sourceBytes, int rotation,
                     std::size_t budget) {
    const double radians = rotation * std::numbers::pi / 180;
    const double cosine = std::abs(std::cos(radians));
    const double sine = std::abs(std::sin(radians));
    const double linear = std::sqrt(sourcePerDot);  // pixels along a dot
    const double reach = 4 + 3 * std::max(1.0, linear);
    const auto bytes = [&](int width) {
        const double boxWidth = width * cosine + rows * sine;
        const double boxHeight = width * sine + rows * cosine;
        return (boxWidth * linear + 2 * reach) * (boxHeight * linear + 2 * reach) * sourceBytes;
    };
    if (widest <= kNarrowestPiece || bytes(widest) <= static_cast<double>(budget)) {
        return widest;
    }
    int fits = kNarrowestPiece;
    int fails = widest;
    while (fails - fits > 1) {
        const int middle = fits + (fails - fits) / 2;
        (bytes(middle) <= static_cast<double>(budget) ? fits : fails) = middle;
    }
    return fits;
}

}  // namespace

struct PageRenderer::State {
    WorkerPool& pool;
    PageJob job;
    int width = 0;
    int height = 0;
    Image cell;
    int cellBands = kBands;      // 3 for an opaque cell that fills its cell
    bool premultiplied = false;  // the cell's samples are 16-bit premultiplied
    bool turnedCell = false;     // by an angle other than a quarter turn
    std::function<bool()> cancelled;
    std::vector<CellRow> cellRows;
    // Each worker fetches the cell in pieces up to pieceWidth × partRows.
    int partRows = kPartRows;
    int pieceWidth = 1;
    std::vector<Region> regions;  // one for each worker thread, on the cell
    Transform transform;
    imaging::PlateRules rules;
    std::vector<std::vector<std::uint8_t>> pixels;  // each worker's rows
    std::vector<std::vector<std::uint8_t>> cmyk;    // and its row separated
    std::vector<std::unique_ptr<imaging::SeparationMemo>> memos;

    explicit State(const PageJob& pageJob, WorkerPool& workers)
        : pool(workers), job(pageJob), rules(plateSettingsOf(pageJob)) {}

    void layout();
    void separation(const std::vector<std::uint8_t>& sourceProfile);
    void renderRows(int firstRow, int rows, std::size_t worker, Separations& out);
    bool covers(int firstRow, int rows) const;
    void compose(int firstRow, int rows, std::size_t worker, std::uint8_t* pixels);
    void copyPiece(std::size_t worker, int cellLeft, int cellTop, int left, int right, int top,
                   int bottom, int firstRow, std::uint8_t* band);
    void separate(std::uint8_t* pixels, std::size_t offset, std::size_t worker, Separations& out);
    bool stopped() const { return cancelled && cancelled(); }
};

void PageRenderer::State::layout() {
    const Placement& place = job.placement;
    const Raster& raster = job.raster;
    width = dotsOf(place.pageWidthMM, raster.dpiX);
    height = dotsOf(place.pageHeightMM, raster.dpiY);
    if (width < 1 || height < 1 || width > kMaxPageDots || height > kMaxPageDots) {
        throw OutputError("The page size cannot be printed at this resolution.");
    }
    if (static_cast<long long>(std::max(place.columns, 1)) * std::max(place.rows, 1) > kMaxCells) {
        throw OutputError("The layout repeats the artwork too often to print.");
    }
    // A cell's image is centred on its cell; only turns other than quarter turns make it larger.
    const int cellWidth = dotsOf(place.widthMM, raster.dpiX);
    const int cellHeight = dotsOf(place.heightMM, raster.dpiY);
    const int offsetX = (cellWidth - cell->Xsize) / 2;
    const int offsetY = (cellHeight - cell->Ysize) / 2;
    for (int r = 0; r < std::max(place.rows, 1); ++r) {
        const int top = dotsOf(place.yMM + r * (place.heightMM + place.spacingMM), raster.dpiY);
        if (top >= height) {
            break;
        }
        CellRow row{top + offsetY, {}};
        for (int c = 0; c < std::max(place.columns, 1); ++c) {
            const int left = dotsOf(place.xMM + c * (place.widthMM + place.spacingMM), raster.dpiX);
            if (left >= width) {
                break;
            }
            // The mirror reflects the whole layout about the page's centre line, as the cell's
            // image is already flipped within itself.
            const int imageLeft = left + offsetX;
            row.lefts.push_back(place.mirror ? width - imageLeft - cell->Xsize : imageLeft);
        }
        cellRows.push_back(std::move(row));
    }
}

void PageRenderer::State::separation(const std::vector<std::uint8_t>& sourceProfile) {
    const ColorSettings& color = job.color;
    Profile source = imaging::openProfile(sourceProfile);
    if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData) {
        source = imaging::srgbProfile();
    }
    Profile target;
    try {
        target = imaging::openProfile(readFileBytes(color.iccProfile, imaging::kMaxProfileBytes));
    } catch (const EngineError&) {
    }
    if (!target) {
        throw OutputError("The ink's ICC profile cannot be read: " + color.iccProfile.string());
    }
    if (!imaging::isInkSpace(cmsGetColorSpace(target.get()))) {
        throw OutputError("The ink's ICC profile is not a CMY or CMYK profile: " +
                          color.iccProfile.string());
    }
    // Red, green and blue alone, which the colour engine reads quicker than pixels with
    // channels to pass over.
    transform = imaging::separationTransform(source.get(), TYPE_RGB_8, target.get(), color.intent,
                                             color.blackPointCompensation);
    if (!transform) {
        throw OutputError("The ink's ICC profile cannot convert the artwork: " +
                          color.iccProfile.string());
    }
}

void PageRenderer::State::compose(int firstRow, int rows, std::size_t worker, std::uint8_t* band) {
    const int cellWidth = cell->Xsize;
    const int cellHeight = cell->Ysize;
    // An opaque cell over all of the rows sets every byte of them itself.
    const bool filled =
        cellBands == 3 && std::any_of(cellRows.begin(), cellRows.end(), [&](const CellRow& row) {
            return row.top <= firstRow && row.top + cellHeight >= firstRow + rows &&
                   std::any_of(row.lefts.begin(), row.lefts.end(),
                               [&](int left) { return left <= 0 && left + cellWidth >= width; });
        });
    if (!filled) {
        std::memset(band, 0, static_cast<std::size_t>(rows) * width * kBands);
    }
    for (const CellRow& cellRow : cellRows) {
        const int top = std::max(firstRow, cellRow.top);
        const int bottom = std::min(firstRow + rows, cellRow.top + cellHeight);
        if (top >= bottom) {
            continue;
        }
        for (const int cellLeft : cellRow.lefts) {
            const int left = std::max(0, cellLeft);
            const int right = std::min(width, cellLeft + cellWidth);
            if (left >= right) {
                continue;
            }
            // A turned cell is fetched in short pieces: the source behind each stays small, and a
            // stop is seen between them.
            for (int pieceLeft = left; pieceLeft < right; pieceLeft += pieceWidth) {
                if (stopped()) {
                    throwCancelled();
                }
                const int pieceRight = std::min(right, pieceLeft + pieceWidth);
                copyPiece(worker, cellLeft, cellRow.top, pieceLeft, pieceRight, top, bottom,
                          firstRow, band);
            }
        }
    }
}

// The piece is read where the pipeline's last step left it: memory of the worker's own to
// compute it into would hold it a second time, and cost a copy.
void PageRenderer::State::copyPiece(std::size_t worker, int cellLeft, int cellTop, int left,
                                    int right, int top, int bottom, int firstRow,
                                    std::uint8_t* band) {
    Region& region = regions[worker];
    if (!region) {
        region.reset(vips_region_new(cell.get()));
    }
    VipsRect rect{left - cellLeft, top - cellTop, right - left, bottom - top};
    if (!region || vips_region_prepare(region.get(), &rect) != 0) {
        if (stopped()) {
            throwCancelled();
        }
        const std::string reason = vipsReason();
        throw OutputError("The artwork could not be rendered" +
                          (reason.empty() ? std::string(".") : ": " + reason));
    }
    const auto* pixels =
        reinterpret_cast<const std::uint8_t*>(VIPS_REGION_ADDR(region.get(), rect.left, rect.top));
    const auto stride = static_cast<std::size_t>(VIPS_REGION_LSKIP(region.get()));
    for (int y = top; y < bottom; ++y) {
        const std::uint8_t* source = pixels + static_cast<std::size_t>(y - top) * stride;
        std::uint8_t* target =
            band + (static_cast<std::size_t>(y - firstRow) * width + left) * kBands;
        // A later cell lies over an earlier one only where its image is; an opaque cell's
        // image is everywhere in it, as is one turned by quarter turns.
        if (premultiplied) {
            const auto* samples = reinterpret_cast<const std::uint16_t*>(source);
            for (int x = 0; x < right - left; ++x, samples += cellBands, target += kBands) {
                const std::uint8_t footprint =
                    cellBands == kBands ? imaging::alphaByte(samples[kFootprint]) : 255;
                if (footprint != 0) {
                    imaging::unpremultiply(samples, target);
                    target[kFootprint] = footprint;
                }
            }
            continue;
        }
        if (cellBands == 3) {
            for (int x = 0; x < right - left; ++x, source += 3, target += kBands) {
                std::memcpy(target, source, 3);
                target[kAlpha] = 255;
                target[kFootprint] = 255;
            }
            continue;
        }
        for (int x = 0; x < right - left; ++x, source += kBands, target += kBands) {
            if (source[kFootprint] != 0) {
                std::memcpy(target, source, kBands);
            }
        }
    }
}

void PageRenderer::State::separate(std::uint8_t* row, std::size_t offset, std::size_t worker,
                                   Separations& out) {
    std::uint8_t* white = out.white.data() + offset;
    int first = 0;
    while (first < width && row[first * kBands + kFootprint] == 0) {
        ++first;
    }
    int last = width - 1;
    while (last >= first && row[last * kBands + kFootprint] == 0) {
        --last;
    }
    // No ink beside the artwork, whatever the band held before.
    const auto clearOutside = [&](std::uint8_t* plane) {
        std::fill(plane, plane + first, 0);
        std::fill(plane + std::max(first, last + 1), plane + width, 0);
    };
    clearOutside(white);
    if (!transform || first > last) {
        for (std::vector<std::uint8_t>& ink : out.inks) {
            std::fill(ink.data() + offset, ink.data() + offset + width, 0);
        }
        if (first > last) {
            return;
        }
    }
    // Tone first, then the white rules read the toned pixel, as the soft proof does.
    for (int x = first; x <= last; ++x) {
        std::uint8_t* px = row + static_cast<std::size_t>(x) * kBands;
        white[x] = rules.pixel(px, px[kAlpha], px[kFootprint]);
    }
    if (!transform) {
        return;  // the job prints no colour plate
    }
    const auto count = static_cast<std::size_t>(last - first + 1);
    std::vector<std::uint8_t>& separated = cmyk[worker];
    separated.resize(count * 4);
    std::unique_ptr<imaging::SeparationMemo>& memo = memos[worker];
    if (!memo) {
        memo = std::make_unique<imaging::SeparationMemo>(transform.get());
    }
    memo->convert(row + static_cast<std::size_t>(first) * kBands, kBands, separated.data(), count);
    for (std::size_t ink = 0; ink < 4; ++ink) {
        std::uint8_t* plane = out.inks[ink].data() + offset;
        clearOutside(plane);
        const std::uint8_t* amounts = separated.data() + ink;
        const std::uint8_t* alphas = row + static_cast<std::size_t>(first) * kBands + kAlpha;
        if (rules.inksAreFull()) {
            inkPlane<true>(rules, ink, amounts, alphas, plane + first, count);
        } else {
            inkPlane<false>(rules, ink, amounts, alphas, plane + first, count);
        }
    }
}

bool PageRenderer::State::covers(int firstRow, int rows) const {
    return std::any_of(cellRows.begin(), cellRows.end(), [&](const CellRow& row) {
        return !row.lefts.empty() && row.top < firstRow + rows && row.top + cell->Ysize > firstRow;
    });
}

void PageRenderer::State::renderRows(int firstRow, int rows, std::size_t worker, Separations& out) {
    // Where the artwork leaves the page bare there is no ink, whatever the band held before.
    const auto from = static_cast<std::ptrdiff_t>(firstRow - out.firstRow) * width;
    const auto to = from + static_cast<std::ptrdiff_t>(rows) * width;
    if (!covers(firstRow, rows)) {
        for (std::vector<std::uint8_t>& ink : out.inks) {
            std::fill(ink.begin() + from, ink.begin() + to, 0);
        }
        std::fill(out.white.begin() + from, out.white.begin() + to, 0);
        return;
    }
    std::vector<std::uint8_t>& band = pixels[worker];
    band.resize(static_cast<std::size_t>(rows) * width * kBands);
    compose(firstRow, rows, worker, band.data());
    for (int y = 0; y < rows; ++y) {
        const std::size_t offset = static_cast<std::size_t>(firstRow - out.firstRow + y) * width;
        separate(band.data() + static_cast<std::size_t>(y) * width * kBands, offset, worker, out);
    }
}

void sizeBandMemory(std::vector<std::uint8_t>& memory, std::size_t bytes) {
    if (memory.capacity() < bytes) {
        std::vector<std::uint8_t> fresh;
        fresh.reserve(bytes);
        imaging::adviseHugePages(fresh.data(), bytes);
#ifdef MADV_POPULATE_WRITE
        // Faulted in at once, a hint too.
        if (const auto [pages, length] = imaging::alignedWithin(fresh.data(), bytes, 4096);
            length > 0) {
            madvise(pages, length, MADV_POPULATE_WRITE);
        }
#endif
        fresh.assign(memory.begin(), memory.end());
        memory = std::move(fresh);
    }
    memory.resize(bytes);
}

PageRenderer::PageRenderer(const PageJob& job, WorkerPool& pool, std::function<bool()> cancelled,
                           const std::atomic<bool>* stop, std::size_t requestBytes)
    : _state(std::make_unique<State>(job, pool)) {
    imaging::requireImageLibrary();
    _state->cancelled = std::move(cancelled);
    _state->turnedCell = normalisedRotation(job.placement.rotationDegrees) % 90 != 0;
    std::vector<std::uint8_t> sourceProfile;
    double sourcePerDot = 1;
    double sourceBytes = kSourceBytes;
    _state->cell = cellImage(job, stop, sourceProfile, sourcePerDot, sourceBytes);
    _state->cellBands = _state->cell->Bands;
    _state->premultiplied = _state->cell->BandFmt == VIPS_FORMAT_USHORT;
    const bool opaqueForm = _state->cell->BandFmt == VIPS_FORMAT_UCHAR &&
                            (_state->cellBands == 3 || _state->cellBands == kBands);
    const bool premultipliedForm =
        _state->premultiplied && (_state->cellBands == 4 || _state->cellBands == kBands);
    if (!opaqueForm && !premultipliedForm) {
        throw OutputError("The artwork could not be prepared.");
    }
    _state->layout();
    if (std::find(job.plates.begin(), job.plates.end(), prn::Plate::color) != job.plates.end()) {
        _state->separation(sourceProfile);
    }
    _state->partRows = !_state->turnedCell && sourcePerDot <= 1 ? kScaledUpPartRows : kPartRows;
    // Artwork much larger than its cell is fetched in narrower pieces, so every step before the
    // scaling holds only the artwork behind a piece.
    _state->pieceWidth = pieceWidthWithin(
        std::max(1, _state->turnedCell ? kTurnedPieceDots
                                       : std::min(_state->cell->Xsize, _state->width)),
        _state->partRows, sourcePerDot,
        sourceBytes + (_state->premultiplied ? kPremultipliedScalingBytes : 0),
        normalisedRotation(job.placement.rotationDegrees), requestBytes);
    _state->regions.resize(pool.size());
    _state->pixels.resize(pool.size());
    _state->cmyk.resize(pool.size());
    _state->memos.resize(pool.size());
}

PageRenderer::~PageRenderer() = default;

int PageRenderer::width() const {
    return _state->width;
}

int PageRenderer::height() const {
    return _state->height;
}

bool PageRenderer::covers(int firstRow, int rows) const {
    return _state->covers(firstRow, rows);
}

void PageRenderer::begin(int firstRow, int rows, Separations& out) const {
    const auto size = static_cast<std::size_t>(rows) * _state->width;
    out.firstRow = firstRow;
    out.rows = rows;
    for (std::vector<std::uint8_t>& ink : out.inks) {
        sizeBandMemory(ink, size);
    }
    sizeBandMemory(out.white, size);
}

std::size_t PageRenderer::parts(int rows) const {
    const int partRows = _state->partRows;
    return static_cast<std::size_t>(std::max(1, (rows + partRows - 1) / partRows));
}

// Each part takes the next rows of the band, with an image region of its worker's own.
void PageRenderer::renderPart(std::size_t part, std::size_t worker, Separations& out) {
    const int partRows = _state->partRows;
    const int begin = static_cast<int>(part) * partRows;
    const int count = std::min(partRows, out.rows - begin);
    if (count > 0) {
        _state->renderRows(out.firstRow + begin, count, worker, out);
    }
}

void PageRenderer::render(int firstRow, int rows, Separations& out) {
    begin(firstRow, rows, out);
    _state->pool.run(parts(rows),
                     [&](std::size_t part, std::size_t worker) { renderPart(part, worker, out); });
}

}  // namespace vesk::engine::output
