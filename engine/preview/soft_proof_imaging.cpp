// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "preview/soft_proof_imaging.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <system_error>
#include <vector>
#include <vips/vips.h>

#include "base/file_io.h"
#include "imaging/artwork_imaging.h"
#include "imaging/colour_management.h"
#include "imaging/image_library.h"
#include "imaging/plate_rules.h"
#include "imaging/white_choke.h"
#include "project/project_limits.h"

namespace vesk::engine {

namespace {

using imaging::Profile;
using imaging::Transform;

// The application translates exactly this text.
constexpr const char* kRenderingFailed = "Native soft-proof rendering failed.";
// Without a cell size the artwork's own pixels are taken at this resolution.
constexpr double kFallbackPixelsPerInch = 300.0;

// The artwork at the proof's size as 8-bit sRGB, 3 bands or 4 with alpha, mirrored as the job
// asks; a pipeline that is evaluated only as the plane is made.
struct Artwork {
    imaging::Image image;
    int width = 0;
    int height = 0;
    int bands = 0;
    bool alpha = false;
    std::vector<std::uint8_t> profile;  // embedded RGB ICC, when it describes these samples
};

// The proof input the import kept for this artwork, or else the artwork decoded to it.
void loadArtwork(const SoftProofJob& job, Artwork& artwork) {
    imaging::Image& image = artwork.image;
    std::optional<std::vector<std::uint8_t>> kept;
    if (job.artworkCrc) {
        kept = ArtworkImaging::keptProofInput(job.artworkFile, *job.artworkCrc, image);
    }
    if (!kept) {
        if (const std::string why = artworkDecodeRefusal(job.artworkFile, job.wholeDecodePixels);
            !why.empty()) {
            throw SoftProofError(why);
        }
    }
    artwork.profile =
        kept ? std::move(*kept) : ArtworkImaging::proofInput(job.artworkFile, job.stop, image);
    if (job.placement.mirror) {
        image.then(
            [](VipsImage* in, VipsImage** out) {
                return vips_flip(in, out, VIPS_DIRECTION_HORIZONTAL, nullptr);
            },
            "The artwork could not be mirrored");
    }
    artwork.width = vips_image_get_width(image.get());
    artwork.height = vips_image_get_height(image.get());
    artwork.bands = vips_image_get_bands(image.get());
    artwork.alpha = artwork.bands == 4;
}

// Runs `row(samples, scratch, y, x, count)` over every row of every tile of the artwork as
// libvips' threads make them, each thread with a `Scratch` of its own; throws the decode's
// failure.
template <typename Scratch, typename Row>
void eachRow(const SoftProofJob& job, const Artwork& artwork, const Row& row) {
    struct Pass {
        const Row& row;
    } pass{row};
    const imaging::StopHook hook(artwork.image.get(), job.stop);
    const int failed = vips_sink(
        artwork.image.get(), [](VipsImage*, void*, void*) -> void* { return new Scratch(); },
        [](VipsRegion* region, void* scratch, void* state, void*, gboolean*) -> int {
            const VipsRect& area = region->valid;
            try {
                for (int y = area.top; y < VIPS_RECT_BOTTOM(&area); ++y) {
                    static_cast<Pass*>(state)->row(reinterpret_cast<const std::uint8_t*>(
                                                       VIPS_REGION_ADDR(region, area.left, y)),
                                                   *static_cast<Scratch*>(scratch), y, area.left,
                                                   area.width);
                }
            } catch (const std::bad_alloc&) {
                vips_error("soft proof", "%s", "out of memory");
                return -1;
            }
            return 0;
        },
        [](void* scratch, void*, void*) -> int {
            delete static_cast<Scratch*>(scratch);
            return 0;
        },
        &pass, nullptr);
    if (failed != 0) {
        imaging::fail("The artwork could not be decoded");
    }
}

}  // namespace

struct SoftProofProfiles::State {
    struct OutputFile {
        std::filesystem::path path;
        std::uintmax_t size = 0;
        std::filesystem::file_time_type modified;
        bool operator==(const OutputFile&) const = default;
    };
    struct Key {
        OutputFile output;
        std::vector<std::uint8_t> input;  // the artwork's profile; empty for sRGB
        int intent = 0;
        bool blackPointCompensation = false;
        bool operator==(const Key&) const = default;
    };
    // Artwork into the ink's amounts, and the inks as they look on the sheet.
    struct Transforms {
        cmsHTRANSFORM separation = nullptr;
        cmsHTRANSFORM appearance = nullptr;
    };

    std::optional<OutputFile> outputFile;
    Profile output;
    std::optional<Key> key;
    Transform separation;
    Transform appearance;

    // The output profile, read again when its file changed; throws the rendering failure.
    cmsHPROFILE outputProfile(const std::filesystem::path& path, OutputFile& identity) {
        std::error_code error;
        identity.path = path;
        identity.size = std::filesystem::file_size(path, error);
        if (!error) {
            identity.modified = std::filesystem::last_write_time(path, error);
        }
        if (path.empty() || error || identity.size > imaging::kMaxProfileBytes) {
            throw SoftProofError(kRenderingFailed);
        }
        if (outputFile == identity && output) {
            return output.get();
        }
        outputFile.reset();
        std::vector<std::uint8_t> bytes;
        try {
            bytes = readFileBytes(path, imaging::kMaxProfileBytes);
        } catch (const std::exception&) {
            throw SoftProofError(kRenderingFailed);
        }
        Profile profile = imaging::openProfile(bytes);
        if (!profile || !imaging::isInkSpace(cmsGetColorSpace(profile.get()))) {
            throw SoftProofError(kRenderingFailed);
        }
        // An integer: the field may hold a value outside the enumeration.
        const std::uint32_t kind = cmsGetDeviceClass(profile.get());
        if (kind != cmsSigOutputClass && kind != cmsSigDisplayClass &&
            kind != cmsSigColorSpaceClass) {
            throw SoftProofError(kRenderingFailed);
        }
        output = std::move(profile);
        outputFile = identity;
        return output.get();
    }

    // The transforms as the print makes them, over 4 bytes a pixel (the alpha byte unread):
    // from the artwork's own profile or sRGB.
    Transforms transforms(const SoftProofJob& job, const std::vector<std::uint8_t>& source) {
        Key wanted;
        cmsHPROFILE ink = outputProfile(job.color.iccProfile, wanted.output);
        wanted.input = source;
        wanted.intent = job.color.intent;
        wanted.blackPointCompensation = job.color.blackPointCompensation;
        if (key == wanted && appearance) {
            return {separation.get(), appearance.get()};
        }
        separation.reset();
        appearance.reset();
        key.reset();
        Profile input = imaging::openProfile(source);
        if (!input) {
            input = imaging::srgbProfile();
        }
        Transform separating = imaging::separationTransform(
            input.get(), TYPE_RGBA_8, ink, wanted.intent, wanted.blackPointCompensation);
        Transform showing = imaging::inkAppearanceTransform(ink, TYPE_RGBA_8);
        if (!separating || !showing) {
            throw SoftProofError(kRenderingFailed);
        }
        separation = std::move(separating);
        appearance = std::move(showing);
        key = std::move(wanted);
        return {separation.get(), appearance.get()};
    }
};

SoftProofProfiles::SoftProofProfiles() : _state(std::make_unique<State>()) {}
SoftProofProfiles::~SoftProofProfiles() = default;

namespace {

PixelBuffer allocate(const Artwork& artwork) {
    const std::size_t size = static_cast<std::size_t>(artwork.width) * artwork.height * 4;
    PixelBuffer pixels(static_cast<std::uint8_t*>(std::malloc(size)));
    if (!pixels) {
        throw SoftProofError("Not enough memory for the soft proof.");
    }
    return pixels;
}

SoftProofImage colourPlane(const SoftProofJob& job, const Artwork& artwork,
                           SoftProofProfiles& profiles) {
    const auto transforms = profiles.state().transforms(job, artwork.profile);
    const imaging::PlateRules rules(imaging::plateSettingsOf(job));
    PixelBuffer pixels = allocate(artwork);
    std::uint8_t* const plane = pixels.get();
    struct Scratch {
        std::vector<std::uint8_t> toned;
        std::vector<std::uint8_t> inks;
        std::vector<std::uint8_t> coverage;
    };
    eachRow<Scratch>(
        job, artwork, [&](const std::uint8_t* sample, Scratch& scratch, int y, int x, int count) {
            const auto n = static_cast<std::size_t>(count);
            scratch.toned.resize(n * 4);
            scratch.coverage.resize(n);
            // Zeroed: an ink profile of three inks leaves the fourth amount as it finds it.
            scratch.inks.assign(n * 4, 0);
            for (std::size_t i = 0; i < n; ++i, sample += artwork.bands) {
                std::uint8_t alpha = artwork.alpha ? sample[3] : 255;
                std::uint8_t* px = &scratch.toned[i * 4];
                std::memcpy(px, sample, 3);
                rules.pixel(px, alpha, 255);
                scratch.coverage[i] = alpha;
                px[3] = 255;
            }
            cmsDoTransform(transforms.separation, scratch.toned.data(), scratch.inks.data(),
                           static_cast<cmsUInt32Number>(n));
            if (!rules.inksAreFull()) {
                for (std::size_t i = 0; i < n * 4; ++i) {
                    scratch.inks[i] = rules.ink(i % 4, scratch.inks[i]);
                }
            }
            std::uint8_t* px = plane + (static_cast<std::size_t>(y) * artwork.width + x) * 4;
            cmsDoTransform(transforms.appearance, scratch.inks.data(), px,
                           static_cast<cmsUInt32Number>(n));
            for (std::size_t i = 0; i < n; ++i, px += 4) {
                px[3] = job.printsColor ? scratch.coverage[i] : 0;
            }
        });
    return {artwork.width, artwork.height, std::move(pixels)};
}

// The choke of a plane whose cells touch their neighbours along an axis: the white runs on into
// the next cell there, as on the printed page, so the plane is choked as one of a row of
// copies of itself along that axis.
void chokeTiled(const imaging::PlateRules& rules, std::vector<std::uint8_t>& plane, int width,
                int height, int radiusX, int radiusY, bool tiledX, bool tiledY) {
    const int padX = tiledX ? radiusX : 0;
    const int padY = tiledY ? radiusY : 0;
    if (padX == 0 && padY == 0) {
        imaging::chokeWhitePlane(rules, plane, width, height, radiusX, radiusY);
        return;
    }
    const int paddedWidth = width + 2 * padX;
    const int paddedHeight = height + 2 * padY;
    const auto wrapped = [](int at, int size) { return ((at % size) + size) % size; };
    std::vector<std::uint8_t> padded(static_cast<std::size_t>(paddedWidth) * paddedHeight);
    for (int y = 0; y < paddedHeight; ++y) {
        const std::uint8_t* source =
            plane.data() + static_cast<std::size_t>(wrapped(y - padY, height)) * width;
        std::uint8_t* target = padded.data() + static_cast<std::size_t>(y) * paddedWidth;
        for (int x = 0; x < paddedWidth; ++x) {
            target[x] = source[wrapped(x - padX, width)];
        }
    }
    imaging::chokeWhitePlane(rules, padded, paddedWidth, paddedHeight, radiusX, radiusY);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* source =
            padded.data() + static_cast<std::size_t>(y + padY) * paddedWidth + padX;
        std::copy_n(source, width, plane.data() + static_cast<std::size_t>(y) * width);
    }
}

SoftProofImage whitePlane(const SoftProofJob& job, const Artwork& artwork) {
    const imaging::PlateRules rules(imaging::plateSettingsOf(job));
    const std::size_t count = static_cast<std::size_t>(artwork.width) * artwork.height;
    std::vector<std::uint8_t> white(count, 0);
    if (job.printsWhite) {
        struct Scratch {};
        eachRow<Scratch>(
            job, artwork, [&](const std::uint8_t* sample, Scratch&, int y, int x, int n) {
                std::uint8_t* out = white.data() + static_cast<std::size_t>(y) * artwork.width + x;
                for (int i = 0; i < n; ++i, sample += artwork.bands) {
                    std::uint8_t alpha = artwork.alpha ? sample[3] : 255;
                    std::uint8_t rgb[3];
                    std::memcpy(rgb, sample, 3);
                    out[i] = rules.pixel(rgb, alpha, 255);
                }
            });
    }
    // The artwork's axes on the sheet: a cell turned a quarter lies with its artwork's width
    // down the page.
    const imaging::Placement& place = job.placement;
    const int rotation = ((place.rotationDegrees % 360) + 360) % 360;
    const bool quarter = rotation % 90 == 0;
    const bool turned = rotation == 90 || rotation == 270;
    // Pixels per millimetre of the preview: the cell's size on the sheet, or the artwork's
    // pixels at a print resolution while the layout has not sized the cell.
    const auto pixelsPerMM = [&](double cellMM, int artworkPx, int previewPx) {
        if (cellMM > 0.0) {
            return previewPx / cellMM;
        }
        const int source = artworkPx > 0 ? artworkPx : previewPx;
        return previewPx / (source * 25.4 / kFallbackPixelsPerInch);
    };
    const double acrossArtwork =
        pixelsPerMM(turned ? place.heightMM : place.widthMM, job.artworkWidthPx, artwork.width);
    const double downArtwork =
        pixelsPerMM(turned ? place.widthMM : place.heightMM, job.artworkHeightPx, artwork.height);
    // Repeats touch where the spacing between them is under half a preview pixel; a cell turned
    // by another angle overlaps its neighbours unevenly and is taken alone.
    const auto touching = [&](int repeats, double pixels) {
        return quarter && repeats > 1 && place.spacingMM * pixels < 0.5;
    };
    const bool columnsTouch = touching(place.columns, turned ? downArtwork : acrossArtwork);
    const bool rowsTouch = touching(place.rows, turned ? acrossArtwork : downArtwork);
    chokeTiled(rules, white, artwork.width, artwork.height,
               imaging::chokeRadius(job.white.chokeMM, acrossArtwork),
               imaging::chokeRadius(job.white.chokeMM, downArtwork),
               turned ? rowsTouch : columnsTouch, turned ? columnsTouch : rowsTouch);
    PixelBuffer pixels = allocate(artwork);
    std::uint8_t* px = pixels.get();
    for (std::size_t i = 0; i < count; ++i, px += 4) {
        std::memcpy(px, kWhitePlateTint, 3);
        px[3] = white[i];
    }
    return {artwork.width, artwork.height, std::move(pixels)};
}

}  // namespace

SoftProofImage renderSoftProof(const SoftProofJob& job, SoftProofProfiles& profiles) {
    const auto stopped = [&job] { return imaging::stopRequested(job.stop); };
    try {
        Artwork artwork;
        loadArtwork(job, artwork);
        if (stopped()) {
            throw SoftProofError(kSoftProofStopped);
        }
        return job.plane == SoftProofPlane::color ? colourPlane(job, artwork, profiles)
                                                  : whitePlane(job, artwork);
    } catch (const imaging::ImagingError& error) {
        // A killed decode fails as a broken file would; say why it really ended.
        throw SoftProofError(error.stopped() || stopped() ? kSoftProofStopped : error.what());
    } catch (const SoftProofError&) {
        // A killed decode fails as a broken file would; say why it really ended.
        if (stopped()) {
            throw SoftProofError(kSoftProofStopped);
        }
        throw;
    }
}

}  // namespace vesk::engine
