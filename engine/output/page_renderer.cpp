// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "output/page_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <lcms2.h>
#include <mutex>
#include <string>
#include <vips/vips.h>

#include "output/output_error.h"
#include "output/worker_pool.h"

namespace vesk::engine::output {

namespace {

// Pixels of the page while it is composed: red, green, blue, alpha and the artwork's footprint
// (where the artwork image lies, transparent parts included).
constexpr int kBands = 5;
// Band positions inside a composed pixel. cellImage() joins alpha and then footprint in this
// order, and compose() and separate() index by it, so the three have to change together.
constexpr int kAlpha = 3;
constexpr int kFootprint = 4;
constexpr long long kMaxCells = 100'000;

// Drops one reference. libvips operations hold references to their inputs, so cellImage() can
// replace `image` with the next step's result while the earlier steps stay alive underneath.
struct ImageUnref {
    void operator()(VipsImage* image) const { g_object_unref(image); }
};
using Image = std::unique_ptr<VipsImage, ImageUnref>;

struct RegionUnref {
    void operator()(VipsRegion* region) const { g_object_unref(region); }
};
using Region = std::unique_ptr<VipsRegion, RegionUnref>;

struct ProfileClose {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileClose>;

struct TransformDelete {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformDelete>;

// The failure is remembered as well as the success: the lambda returns normally either way, so a
// failed start is not tried again and later callers get the same error.
void startImaging() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] { started = VIPS_INIT("vesk-rip-engine") == 0; });
    if (!started) {
        throw OutputError("The image library could not be started.");
    }
}

// Copying the libvips error buffer also empties it, so an old failure does not show up in the next
// message. Just the first line is kept; without a line break find() gives npos and min() falls
// back to the full length.
std::string vipsReason() {
    char* raw = vips_error_buffer_copy();
    std::string text = raw == nullptr ? std::string() : std::string(raw);
    g_free(raw);
    text.resize(std::min(text.find('\n'), text.size()));
    return text;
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

// Brings any angle into 0 to 359. The remainder keeps the sign in C++, hence the second step: -90
// stays -90, becomes 270 after adding 360, and 450 becomes 90.
int normalisedRotation(int degrees) {
    return ((degrees % 360) + 360) % 360;
}

// The artwork of one cell, at the printer's resolution, turned and mirrored, with five bands.
Image cellImage(const PageJob& job, std::vector<std::uint8_t>& sourceProfile) {
    const Placement& place = job.placement;
    const Raster& raster = job.raster;
    Image image = step("load", [&](VipsImage** out) {
        *out = vips_image_new_from_file(job.artwork.c_str(), nullptr);
        return *out == nullptr ? -1 : 0;
    });
    // The cell is laid out for the picture as it shows, so a file stored turned is set upright
    // before anything else reads its size.
    image = step("orientation",
                 [&](VipsImage** out) { return vips_autorot(image.get(), out, nullptr); });
    // Read before the steps below add bands, because it decides which of them run: artwork with
    // its own alpha is premultiplied here and unpremultiplied at the end.
    const bool hasAlpha = vips_image_hasalpha(image.get()) != 0;
    const void* icc = nullptr;
    std::size_t iccLength = 0;
    // The profile is kept only for artwork with three colour bands, as it describes those values.
    // The blob belongs to the image, so it is copied out before the image is replaced. Otherwise
    // the vector stays empty and separation() assumes sRGB.
    if (image->Bands - (hasAlpha ? 1 : 0) == 3 &&
        vips_image_get_typeof(image.get(), VIPS_META_ICC_NAME) != 0 &&
        vips_image_get_blob(image.get(), VIPS_META_ICC_NAME, &icc, &iccLength) == 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(icc);
        sourceProfile.assign(bytes, bytes + iccLength);
    }
    image = step("colour", [&](VipsImage** out) {
        return vips_colourspace(image.get(), out, VIPS_INTERPRETATION_sRGB, nullptr);
    });
    // Brings deeper samples down to 8 bits, the scale on which the 255 added below means fully
    // opaque.
    image =
        step("depth", [&](VipsImage** out) { return vips_cast_uchar(image.get(), out, nullptr); });
    const int rotation = normalisedRotation(place.rotationDegrees);
    const bool quarter = rotation % 90 == 0;
    // An opaque artwork turned by quarter turns fills its cell: it needs no alpha or footprint of
    // its own, and the scaling has two bands less to do.
    if (hasAlpha) {
        // Scaling and turning mix neighbouring pixels. With colour weighted by alpha, the hidden
        // colour of transparent pixels does not bleed into visible edges.
        image = step("alpha",
                     [&](VipsImage** out) { return vips_premultiply(image.get(), out, nullptr); });
    } else if (!quarter) {
        // A free angle leaves empty corners around the picture. With an alpha of 255 joined before
        // the turn, those corners come out as 0 and can be told from the artwork.
        image = step("alpha", [&](VipsImage** out) {
            return vips_bandjoin_const1(image.get(), out, 255.0, nullptr);
        });
    }
    if (hasAlpha || !quarter) {
        // Joined after the premultiplication, so transparent parts of the artwork keep 255 here
        // and differ from the corners a turn exposes.
        image = step("footprint", [&](VipsImage** out) {
            return vips_bandjoin_const1(image.get(), out, 255.0, nullptr);
        });
    }
    // The scaling comes before the turn, so for 90 and 270 degrees the sides and their resolutions
    // are exchanged. A cell of 720 by 2880 dots is scaled to 2880 by 720, and the turn makes it
    // 720 by 2880.
    const bool swaps = rotation == 90 || rotation == 270;
    // Quarter turns land straight on the printer's grid. Any other angle is turned on a square
    // grid at the horizontal resolution and then brought to the vertical one.
    const int targetWidth =
        swaps ? dotsOf(place.heightMM, raster.dpiY) : dotsOf(place.widthMM, raster.dpiX);
    const int targetHeight = swaps     ? dotsOf(place.widthMM, raster.dpiX)
                             : quarter ? dotsOf(place.heightMM, raster.dpiY)
                                       : dotsOf(place.heightMM, raster.dpiX);
    if (targetWidth < 1 || targetHeight < 1) {
        throw OutputError("The artwork is too small to print at this resolution.");
    }
    // The two factors are independent, so the artwork is stretched to fill its cell whatever its
    // own proportions: 1000 by 500 pixels on 2000 by 2000 dots gives 2 and 4.
    const double hscale = static_cast<double>(targetWidth) / image->Xsize;
    const double vscale = static_cast<double>(targetHeight) / image->Ysize;
    image = step("scale", [&](VipsImage** out) {
        return vips_resize(image.get(), out, hscale, "vscale", vscale, nullptr);
    });
    // Rounding inside the resize can miss the wanted size. Edge pixels are repeated rather than
    // leaving an empty line, and layout() gets a cell of the exact size.
    if (image->Xsize != targetWidth || image->Ysize != targetHeight) {
        image = step("scale", [&](VipsImage** out) {
            return vips_embed(image.get(), out, 0, 0, targetWidth, targetHeight, "extend",
                              VIPS_EXTEND_COPY, nullptr);
        });
    }
    if (quarter && rotation != 0) {
        const VipsAngle angle = rotation == 90    ? VIPS_ANGLE_D90
                                : rotation == 180 ? VIPS_ANGLE_D180
                                                  : VIPS_ANGLE_D270;
        image = step("rotation",
                     [&](VipsImage** out) { return vips_rot(image.get(), out, angle, nullptr); });
    } else if (!quarter) {
        image = step("rotation", [&](VipsImage** out) {
            return vips_rotate(image.get(), out, static_cast<double>(rotation), nullptr);
        });
        // Stretches or shrinks the height to the vertical resolution: 720 by 1440 dpi gives 2,
        // 1440 by 720 gives 0.5. Done before the turn, it would skew the angle, since the dots are
        // not square.
        const double squash = static_cast<double>(raster.dpiY) / raster.dpiX;
        image = step("rotation", [&](VipsImage** out) {
            return vips_resize(image.get(), out, 1.0, "vscale", squash, nullptr);
        });
    }
    // Mirrored after the turn, so left and right are exchanged as seen on the page. For a quarter
    // turn the opposite order would give a different picture.
    if (place.mirror) {
        image = step("mirror", [&](VipsImage** out) {
            return vips_flip(image.get(), out, VIPS_DIRECTION_HORIZONTAL, nullptr);
        });
    }
    // Undoes the premultiplication, since separate() applies alpha itself after the colour
    // conversion. The footprint is taken off first so that alpha is the last band of what is
    // unpremultiplied, then joined again as the fifth band.
    if (hasAlpha) {
        Image colour = step("alpha", [&](VipsImage** out) {
            return vips_extract_band(image.get(), out, 0, "n", 4, nullptr);
        });
        Image footprint = step("footprint", [&](VipsImage** out) {
            return vips_extract_band(image.get(), out, kFootprint, nullptr);
        });
        colour = step("alpha", [&](VipsImage** out) {
            return vips_unpremultiply(colour.get(), out, nullptr);
        });
        image = step("alpha", [&](VipsImage** out) {
            return vips_bandjoin2(colour.get(), footprint.get(), out, nullptr);
        });
    }
    // The alpha steps leave floating point samples, while compose() reads bytes. libvips computes
    // pixels on demand, so damaged artwork may pass all steps here and fail only when compose()
    // asks for its rows.
    return step("depth",
                [&](VipsImage** out) { return vips_cast_uchar(image.get(), out, nullptr); });
}

// Settings outside 1 to 3, 0 included, are taken as perceptual instead of being refused.
cmsUInt32Number intentOf(int intent) {
    switch (intent) {
        case 1:
            return INTENT_RELATIVE_COLORIMETRIC;
        case 2:
            return INTENT_SATURATION;
        case 3:
            return INTENT_ABSOLUTE_COLORIMETRIC;
        default:
            return INTENT_PERCEPTUAL;
    }
}

// Rounds to the nearest integer before limiting: 254.5 gives 255, 300 gives 255 and -3 gives 0.
std::uint8_t clampByte(double value) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

// Positions in page dots of the cell images, not of the cells. They can be negative when a turned
// image is larger than its cell; compose() clips them.
struct CellRow {
    int top = 0;
    std::vector<int> lefts;
};

}  // namespace

// The constructor fills this before any row is rendered. After that, rendering changes only the
// entries of `regions`, `pixels` and `cmyk` at the given worker's index, so parts can run at the
// same time without a lock as long as no two of them use the same worker index.
struct PageRenderer::State {
    // Held by reference: the pool has to outlive the renderer, whereas the job is copied.
    WorkerPool& pool;
    PageJob job;
    int width = 0;
    int height = 0;
    Image cell;
    int cellBands = kBands;  // 3 for an opaque cell
    std::vector<CellRow> cellRows;
    std::vector<Region> regions;  // one for each worker thread
    // Empty when the job has no colour plate; separate() takes that as the sign to stop after the
    // white plate.
    Transform transform;
    bool tone = false;
    std::array<std::uint8_t, 256> toneCurve{};
    std::array<std::array<std::uint8_t, 256>, 4> density{};
    std::vector<std::vector<std::uint8_t>> pixels;  // each worker's rows
    std::vector<std::vector<std::uint8_t>> cmyk;

    explicit State(const PageJob& pageJob, WorkerPool& workers) : pool(workers), job(pageJob) {}

    void layout();
    void separation(const std::vector<std::uint8_t>& sourceProfile);
    void renderRows(int firstRow, int rows, std::size_t worker, Separations& out);
    void compose(int firstRow, int rows, std::size_t worker, std::uint8_t* pixels);
    void separate(std::uint8_t* pixels, std::size_t offset, std::size_t worker, Separations& out);
};

// Needs `cell`, whose size decides the offsets. All positions are worked out once here, so that
// compose() only has to intersect them with its rows.
void PageRenderer::State::layout() {
    const Placement& place = job.placement;
    const Raster& raster = job.raster;
    width = dotsOf(place.pageWidthMM, raster.dpiX);
    height = dotsOf(place.pageHeightMM, raster.dpiY);
    if (width < 1 || height < 1 || width > kMaxPageDots || height > kMaxPageDots) {
        throw OutputError("The page size cannot be printed at this resolution.");
    }
    // Zero or negative counts are taken as one. The product is made in 64 bits, as 100,000 columns
    // by 100,000 rows would overflow an int and could slip past the limit.
    if (static_cast<long long>(std::max(place.columns, 1)) * std::max(place.rows, 1) > kMaxCells) {
        throw OutputError("The layout repeats the artwork too often to print.");
    }
    // A cell's image is centred on its cell; only turns other than quarter turns make it larger.
    const int cellWidth = dotsOf(place.widthMM, raster.dpiX);
    const int cellHeight = dotsOf(place.heightMM, raster.dpiY);
    // Negative for an image larger than its cell: a cell of 100 dots with an image of 142 gives
    // -21, so the image starts 21 dots before its cell.
    const int offsetX = (cellWidth - cell->Xsize) / 2;
    const int offsetY = (cellHeight - cell->Ysize) / 2;
    for (int r = 0; r < std::max(place.rows, 1); ++r) {
        // Each position is converted from millimetres afresh instead of adding a rounded step, so
        // rounding errors do not add up. With a step of 10.4 dots the hundredth cell lies near
        // 1030, not at 990.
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
            row.lefts.push_back(left + offsetX);
        }
        cellRows.push_back(std::move(row));
    }
}

// Prepares what the colour plate needs: the conversion to ink and the tone and density tables.
// Without this call `tone` stays false and `transform` empty. The profiles may close on return, as
// an lcms transform does not need them once it is created.
void PageRenderer::State::separation(const std::vector<std::uint8_t>& sourceProfile) {
    const ColorSettings& color = job.color;
    Profile source(sourceProfile.empty()
                       ? nullptr
                       : cmsOpenProfileFromMem(sourceProfile.data(),
                                               static_cast<cmsUInt32Number>(sourceProfile.size())));
    // Artwork whose profile is missing, unreadable or not RGB is treated as sRGB and still
    // printed. The ink's profile has no such fallback, and a bad one refuses the job.
    if (!source || cmsGetColorSpace(source.get()) != cmsSigRgbData) {
        source.reset(cmsCreate_sRGBProfile());
    }
    Profile target(cmsOpenProfileFromFile(color.iccProfile.c_str(), "r"));
    if (!target) {
        throw OutputError("The ink's ICC profile cannot be read: " + color.iccProfile.string());
    }
    if (cmsGetColorSpace(target.get()) != cmsSigCmykData) {
        throw OutputError("The ink's ICC profile is not a CMYK profile: " +
                          color.iccProfile.string());
    }
    // The composed pixels carry alpha and footprint after red, green and blue.
    const cmsUInt32Number input =
        COLORSPACE_SH(PT_RGB) | CHANNELS_SH(3) | BYTES_SH(1) | EXTRA_SH(kBands - 3);
    // One transform serves all workers at once, so it is made without the cache that lcms
    // otherwise keeps of the last pixel.
    cmsUInt32Number flags = cmsFLAGS_NOCACHE;
    if (color.blackPointCompensation) {
        flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
    }
    transform.reset(cmsCreateTransform(source.get(), input, target.get(), TYPE_CMYK_8,
                                       intentOf(color.intent), flags));
    if (!transform) {
        throw OutputError("The ink's ICC profile cannot convert the artwork: " +
                          color.iccProfile.string());
    }
    tone =
        color.brightness != 1 || color.contrast != 1 || color.gamma != 1 || color.saturation != 1;
    // Brightness, contrast around the middle, then gamma. With brightness 2, contrast 1.5 and
    // gamma 2, 51 goes 0.2, 0.4, 0.35, 0.59 and ends as 151. The clamp has to precede pow(), which
    // gives no number for a negative base with a fractional exponent; a gamma of zero or less is
    // skipped.
    for (int v = 0; v < 256; ++v) {
        double x = v / 255.0 * color.brightness;
        x = std::clamp((x - 0.5) * color.contrast + 0.5, 0.0, 1.0);
        x = color.gamma > 0 ? std::pow(x, 1.0 / color.gamma) : x;
        toneCurve[static_cast<std::size_t>(v)] = clampByte(x * 255.0);
    }
    const double inks[4] = {color.cyanDensity, color.magentaDensity, color.yellowDensity,
                            color.blackDensity};
    // The general and the ink's own density multiply, and the result saturates: with 1.5 and 1, an
    // amount of 100 becomes 150 and 200 becomes 255.
    for (std::size_t ink = 0; ink < 4; ++ink) {
        for (int v = 0; v < 256; ++v) {
            density[ink][static_cast<std::size_t>(v)] =
                clampByte(v * color.colorDensity * inks[ink]);
        }
    }
}

// Lays all cells that touch these rows into `band`, in layout order. The clearing matters because
// the buffer is reused and cells need not cover the page: a footprint of 0 is how separate() knows
// a dot without artwork.
void PageRenderer::State::compose(int firstRow, int rows, std::size_t worker, std::uint8_t* band) {
    std::memset(band, 0, static_cast<std::size_t>(rows) * width * kBands);
    Region& region = regions[worker];
    // Made on first use rather than in the constructor, because a libvips region belongs to the
    // thread that creates it.
    if (!region) {
        region.reset(vips_region_new(cell.get()));
    }
    const int cellWidth = cell->Xsize;
    const int cellHeight = cell->Ysize;
    for (const CellRow& cellRow : cellRows) {
        // Common rows of the band and the cell, with `bottom` excluded: rows 100 to 149 and a cell
        // at 130 that is 200 high give 130 to 150.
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
            // The same area in the cell's own coordinates. A cell starting at -21 is drawn from
            // page column 0, which is its column 21.
            VipsRect rect{left - cellLeft, top - cellRow.top, right - left, bottom - top};
            if (vips_region_prepare(region.get(), &rect) != 0) {
                const std::string reason = vipsReason();
                throw OutputError("The artwork could not be rendered" +
                                  (reason.empty() ? std::string(".") : ": " + reason));
            }
            for (int y = top; y < bottom; ++y) {
                // The address is asked for on each row, since a region's rows need not lie as
                // close together as the rectangle is wide.
                const auto* source = reinterpret_cast<const std::uint8_t*>(
                    VIPS_REGION_ADDR(region.get(), rect.left, rect.top + (y - top)));
                std::uint8_t* target =
                    band + (static_cast<std::size_t>(y - firstRow) * width + left) * kBands;
                // A later cell lies over an earlier one only where its image is; an opaque cell's
                // image is everywhere in it.
                if (cellBands == 3) {
                    for (int x = 0; x < right - left; ++x, source += 3, target += kBands) {
                        std::memcpy(target, source, 3);
                        target[kAlpha] = 255;
                        target[kFootprint] = 255;
                    }
                    continue;
                }
                for (int x = 0; x < right - left; ++x, source += kBands, target += kBands) {
                    // The whole pixel is replaced, not blended: a transparent dot inside a later
                    // cell's image clears what an earlier cell put there.
                    if (source[kFootprint] != 0) {
                        std::memcpy(target, source, kBands);
                    }
                }
            }
        }
    }
}

// Turns one composed row into white and ink amounts, changing the row in place on the way. White
// is worked out from the colours before the tone settings, the inks from those after. `offset` is
// where the row starts in the planes of `out`.
void PageRenderer::State::separate(std::uint8_t* row, std::size_t offset, std::size_t worker,
                                   Separations& out) {
    std::uint8_t* white = out.white.data() + offset;
    int first = 0;
    // Only the span from the first to the last dot with artwork is processed. Gaps between cells
    // inside it have alpha and footprint 0 and so end up without white or ink.
    while (first < width && row[first * kBands + kFootprint] == 0) {
        ++first;
    }
    int last = width - 1;
    while (last >= first && row[last * kBands + kFootprint] == 0) {
        --last;
    }
    if (first > last) {
        return;  // the band was cleared: no ink in this row
    }
    for (int x = first; x <= last; ++x) {
        std::uint8_t* px = row + static_cast<std::size_t>(x) * kBands;
        // All three channels have to reach the threshold: at 250, (252, 251, 250) is removed and
        // (255, 255, 249) stays. Only alpha is cleared, so the fillAll mode, which goes by the
        // footprint, still puts white there.
        if (job.removeWhiteBackground && px[0] >= job.whiteBackgroundThreshold &&
            px[1] >= job.whiteBackgroundThreshold && px[2] >= job.whiteBackgroundThreshold) {
            px[kAlpha] = 0;
        }
        // The weights add up to 256, so the shift brings pure white to exactly 255.
        const int luma = (px[0] * 54 + px[1] * 183 + px[2] * 19) >> 8;
        // For alpha 128 and luma 200 the four modes give, in order, the footprint's 255, 128, 100
        // and 27; the divisions round down.
        switch (job.white.mode) {
            case WhiteMode::fillAll:
                white[x] = px[kFootprint];
                break;
            case WhiteMode::anyColoredPixel:
                white[x] = px[kAlpha];
                break;
            case WhiteMode::gradientPositive:
                white[x] = static_cast<std::uint8_t>(px[kAlpha] * luma / 255);
                break;
            case WhiteMode::gradientNegative:
                white[x] = static_cast<std::uint8_t>(px[kAlpha] * (255 - luma) / 255);
                break;
        }
        if (tone) {
            const double s = job.color.saturation;
            for (int c = 0; c < 3; ++c) {
                px[c] = toneCurve[px[c]];
            }
            // Moves each channel away from or towards the toned pixel's brightness. (200, 100,
            // 100) has about 121, so a saturation of 2 gives (255, 79, 79), and 0 would give grey.
            if (s != 1) {
                const double y = 0.2126 * px[0] + 0.7152 * px[1] + 0.0722 * px[2];
                for (int c = 0; c < 3; ++c) {
                    px[c] = clampByte(y + (px[c] - y) * s);
                }
            }
        }
    }
    if (!transform) {
        return;  // the job prints no colour plate
    }
    std::vector<std::uint8_t>& separated = cmyk[worker];
    separated.resize(static_cast<std::size_t>(width) * 4);
    // Converts the span alone, so the result for column `first` lies at index 0 and the loop below
    // subtracts it. Alpha and footprint are skipped as extra channels.
    cmsDoTransform(transform.get(), row + static_cast<std::size_t>(first) * kBands,
                   separated.data(), static_cast<cmsUInt32Number>(last - first + 1));
    for (int x = first; x <= last; ++x) {
        const int alpha = row[static_cast<std::size_t>(x) * kBands + kAlpha];
        const std::uint8_t* amounts = separated.data() + static_cast<std::size_t>(x - first) * 4;
        for (std::size_t ink = 0; ink < 4; ++ink) {
            // Density comes first, then alpha thins the ink. Adding 127 rounds to the nearest
            // value: 150 at alpha 200 is 117.6 and gives 118.
            out.inks[ink][offset + x] =
                static_cast<std::uint8_t>((density[ink][amounts[ink]] * alpha + 127) / 255);
        }
    }
}

void PageRenderer::State::renderRows(int firstRow, int rows, std::size_t worker, Separations& out) {
    std::vector<std::uint8_t>& band = pixels[worker];
    band.resize(static_cast<std::size_t>(rows) * width * kBands);
    compose(firstRow, rows, worker, band.data());
    for (int y = 0; y < rows; ++y) {
        // The band starts at this slice, the planes at out.firstRow. For planes from row 100 and a
        // slice from 125, y = 3 lands in plane row 28.
        const std::size_t offset = static_cast<std::size_t>(firstRow - out.firstRow + y) * width;
        separate(band.data() + static_cast<std::size_t>(y) * width * kBands, offset, worker, out);
    }
}

// The order matters: libvips has to be started before the artwork is loaded, layout() reads the
// finished cell's size, and separation() takes the profile that cellImage() found.
PageRenderer::PageRenderer(const PageJob& job, WorkerPool& pool)
    : _state(std::make_unique<State>(job, pool)) {
    startImaging();
    std::vector<std::uint8_t> sourceProfile;
    _state->cell = cellImage(job, sourceProfile);
    _state->cellBands = _state->cell->Bands;
    if (_state->cellBands != 3 && _state->cellBands != kBands) {
        throw OutputError("The artwork could not be prepared.");
    }
    _state->layout();
    // A job without a colour plate does not open the ink's profile, so it cannot fail on a missing
    // one.
    if (std::find(job.plates.begin(), job.plates.end(), prn::Plate::color) != job.plates.end()) {
        _state->separation(sourceProfile);
    }
    // Sized once, before any part runs, so that workers do not resize the outer vectors while
    // others hold references into them.
    _state->regions.resize(pool.size());
    _state->pixels.resize(pool.size());
    _state->cmyk.resize(pool.size());
}

// Defined here because the unique_ptr needs the complete State to delete it.
PageRenderer::~PageRenderer() = default;

int PageRenderer::width() const {
    return _state->width;
}

int PageRenderer::height() const {
    return _state->height;
}

// Has to come before renderPart(), which reads the range from `out` and writes into these planes.
// The zeros count as well: separate() leaves dots outside the artwork untouched.
void PageRenderer::begin(int firstRow, int rows, Separations& out) const {
    const auto size = static_cast<std::size_t>(rows) * _state->width;
    out.firstRow = firstRow;
    out.rows = rows;
    for (std::vector<std::uint8_t>& ink : out.inks) {
        ink.assign(size, 0);
    }
    out.white.assign(size, 0);
}

std::size_t PageRenderer::parts() const {
    return _state->pool.size();
}

// Each part takes a slice of the band's rows, with an image region of its worker's own.
void PageRenderer::renderPart(std::size_t part, std::size_t worker, Separations& out) {
    const std::size_t slices = parts();
    // Rounded up so that no row is left over: 10 rows in 4 slices make 3, 3, 3 and 1. With 5 rows
    // the slices are 2, 2 and 1, and the fourth part gets a negative count and does nothing.
    // Slices do not overlap, so parts can write to `out` without a lock.
    const int perSlice =
        static_cast<int>((static_cast<std::size_t>(out.rows) + slices - 1) / slices);
    const int begin = static_cast<int>(part) * perSlice;
    const int count = std::min(perSlice, out.rows - begin);
    if (count > 0) {
        _state->renderRows(out.firstRow + begin, count, worker, out);
    }
}

// The whole sequence in one call: the planes are prepared first, then the pool runs every part.
void PageRenderer::render(int firstRow, int rows, Separations& out) {
    begin(firstRow, rows, out);
    _state->pool.run(parts(),
                     [&](std::size_t part, std::size_t worker) { renderPart(part, worker, out); });
}

}  // namespace vesk::engine::output
