// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "preview/soft_proof_imaging.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <system_error>
#include <vector>
#include <vips/vips.h>

#include "imaging/artwork_loader.h"
#include "imaging/colour_management.h"
#include "imaging/plate_rules.h"
#include "imaging/white_choke.h"
#include "preview/vips_image.h"
#include "project/file_io.h"

namespace vesk::engine {

namespace {

using imaging::Profile;
using imaging::Transform;

// The application translates exactly this text.
constexpr const char* kRenderingFailed = "Native soft-proof rendering failed.";
// Output profiles larger than this are not profiles anyone prints through.
constexpr std::uintmax_t kMaxProfileBytes = 64u << 20;
// Without a cell size the artwork's own pixels are taken at this resolution.
constexpr double kFallbackPixelsPerInch = 300.0;

// The artwork as 8-bit samples, interleaved: RGB(A) or CMYK(A).
struct Artwork {
    int width = 0;
    int height = 0;
    int bands = 0;
    bool cmyk = false;
    bool alpha = false;
    std::vector<std::uint8_t> samples;
    std::vector<std::uint8_t> profile;  // embedded ICC, when it describes these samples
};

Artwork loadArtwork(const SoftProofJob& job) {
    // Random access: turning CMYK artwork upright may read it out of order.
    VipsImageRef header;
    *header.out() = imaging::openArtwork(job.artworkFile);
    if (header.get() == nullptr) {
        VipsImageRef::fail("The artwork could not be read");
    }
    const bool cmyk = vips_image_guess_interpretation(header.get()) == VIPS_INTERPRETATION_CMYK;
    VipsImageRef thumbnail;
    VipsImageRef& image = cmyk ? header : thumbnail;
    if (cmyk) {
        // The thumbnailer would turn CMYK into sRGB on its own; the proof starts from the
        // artwork's inks.
        image.then([](VipsImage* in, VipsImage** out) { return vips_autorot(in, out, nullptr); },
                   "The artwork could not be turned upright");
        const int side =
            std::max(vips_image_get_width(image.get()), vips_image_get_height(image.get()));
        if (side > kSoftProofMaxSide) {
            const double scale = static_cast<double>(kSoftProofMaxSide) / side;
            image.then([&](VipsImage* in,
                           VipsImage** out) { return vips_resize(in, out, scale, nullptr); },
                       "The artwork could not be scaled");
        }
        if (vips_image_get_format(image.get()) != VIPS_FORMAT_UCHAR) {
            image.then([](VipsImage* in,
                          VipsImage** out) { return vips_rshift_const1(in, out, 8, nullptr); },
                       "The artwork could not be converted");
            image.then(
                [](VipsImage* in, VipsImage** out) { return vips_cast_uchar(in, out, nullptr); },
                "The artwork could not be converted");
        }
    } else {
        if (imaging::thumbnailArtwork(job.artworkFile, kSoftProofMaxSide, image.out()) != 0) {
            VipsImageRef::fail("The artwork could not be read");
        }
        image.then(imaging::toEightBitRgb, "The artwork could not be converted");
    }
    const int colourBands = cmyk ? 4 : 3;
    const int bands = vips_image_get_bands(image.get());
    if (bands < colourBands) {
        throw SoftProofError("The artwork's colour channels could not be read.");
    }
    if (bands > colourBands + 1) {
        image.then(
            [&](VipsImage* in, VipsImage** out) {
                return vips_extract_band(in, out, 0, "n", colourBands + 1, nullptr);
            },
            "The artwork could not be converted");
    }
    if (job.mirror) {
        image.then(
            [](VipsImage* in, VipsImage** out) {
                return vips_flip(in, out, VIPS_DIRECTION_HORIZONTAL, nullptr);
            },
            "The artwork could not be mirrored");
    }

    Artwork artwork;
    artwork.width = vips_image_get_width(image.get());
    artwork.height = vips_image_get_height(image.get());
    artwork.bands = vips_image_get_bands(image.get());
    artwork.cmyk = cmyk;
    artwork.alpha = artwork.bands == colourBands + 1;
    std::size_t size = 0;
    const VipsStopWatch watch(image.get(), job.stop);
    void* memory = vips_image_write_to_memory(image.get(), &size);
    if (memory == nullptr) {
        VipsImageRef::fail("The artwork could not be decoded");
    }
    const auto* bytes = static_cast<const std::uint8_t*>(memory);
    artwork.samples.assign(bytes, bytes + size);
    g_free(memory);
    if (artwork.samples.size() !=
        static_cast<std::size_t>(artwork.width) * artwork.height * artwork.bands) {
        throw SoftProofError("The artwork could not be decoded.");
    }
    if (!cmyk) {
        artwork.profile = imaging::embeddedRgbProfile(image.get());
    } else {
        const void* blob = nullptr;
        std::size_t blobSize = 0;
        if (vips_image_get_typeof(image.get(), VIPS_META_ICC_NAME) != 0 &&
            vips_image_get_blob(image.get(), VIPS_META_ICC_NAME, &blob, &blobSize) == 0) {
            const std::span embedded(static_cast<const std::uint8_t*>(blob), blobSize);
            if (imaging::profileSpace(embedded) == cmsSigCmykData) {
                artwork.profile.assign(embedded.begin(), embedded.end());
            }
        }
    }
    return artwork;
}

// What the plates read of the job, as the print reads it of its page job.
imaging::PlateSettings plateSettingsOf(const SoftProofJob& job) {
    return imaging::PlateSettings{job.tone,
                                  job.inks,
                                  imaging::whiteModeNamed(job.whitePlateMode),
                                  job.whiteDensity,
                                  job.removeWhiteBackground,
                                  job.whiteBackgroundThreshold};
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
        std::vector<std::uint8_t> input;  // the artwork's profile; empty for the default
        bool cmyk = false;
        int intent = 0;
        bool blackPointCompensation = false;
        bool operator==(const Key&) const = default;
    };
    // Artwork into the ink's amounts (none: CMYK artwork already in them), and the inks as they
    // look on the sheet.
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
        if (path.empty() || error || identity.size > kMaxProfileBytes) {
            throw SoftProofError(kRenderingFailed);
        }
        if (outputFile == identity && output) {
            return output.get();
        }
        outputFile.reset();
        std::vector<std::uint8_t> bytes;
        try {
            bytes = readFileBytes(path, kMaxProfileBytes);
        } catch (const std::exception&) {
            throw SoftProofError(kRenderingFailed);
        }
        Profile profile = imaging::openProfile(bytes);
        if (!profile || cmsGetColorSpace(profile.get()) != cmsSigCmykData) {
            throw SoftProofError(kRenderingFailed);
        }
        const cmsProfileClassSignature kind = cmsGetDeviceClass(profile.get());
        if (kind != cmsSigOutputClass && kind != cmsSigDisplayClass &&
            kind != cmsSigColorSpaceClass) {
            throw SoftProofError(kRenderingFailed);
        }
        output = std::move(profile);
        outputFile = identity;
        return output.get();
    }

    // The transforms as the print makes them, over 4 bytes a pixel: RGB artwork (alpha byte
    // unread) from its own profile or sRGB, CMYK artwork from its own profile.
    Transforms transforms(const SoftProofJob& job, const Artwork& artwork) {
        Key wanted;
        cmsHPROFILE ink = outputProfile(job.cmykProfile, wanted.output);
        wanted.input = artwork.profile;
        wanted.cmyk = artwork.cmyk;
        wanted.intent = imaging::renderingIntentNamed(job.renderingIntent);
        wanted.blackPointCompensation = job.blackPointCompensation;
        if (key == wanted && appearance) {
            return {separation.get(), appearance.get()};
        }
        separation.reset();
        appearance.reset();
        key.reset();
        Profile input = imaging::openProfile(artwork.profile);
        if (!input && !artwork.cmyk) {
            input = imaging::srgbProfile();
        }
        Transform separating;
        if (input) {
            separating =
                imaging::separationTransform(input.get(), artwork.cmyk ? TYPE_CMYK_8 : TYPE_RGBA_8,
                                             ink, wanted.intent, wanted.blackPointCompensation);
            if (!separating) {
                throw SoftProofError(kRenderingFailed);
            }
        }
        Transform showing = imaging::inkAppearanceTransform(ink, TYPE_RGBA_8);
        if (!showing) {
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

// Sample values of one pixel as sRGB: CMYK artwork by a plain subtractive model, which is all
// a white mask needs.
void rgbOf(const Artwork& artwork, const std::uint8_t* sample, std::uint8_t* rgb) {
    if (!artwork.cmyk) {
        std::memcpy(rgb, sample, 3);
        return;
    }
    const double k = 1.0 - sample[3] / 255.0;
    for (int i = 0; i < 3; ++i) {
        rgb[i] = imaging::clampToByte((1.0 - sample[i] / 255.0) * k * 255.0);
    }
}

SoftProofImage colourPlane(const SoftProofJob& job, const Artwork& artwork,
                           SoftProofProfiles& profiles) {
    const auto transforms = profiles.state().transforms(job, artwork);
    const imaging::PlateRules rules(plateSettingsOf(job));
    const std::size_t count = static_cast<std::size_t>(artwork.width) * artwork.height;
    const int alphaBand = artwork.cmyk ? 4 : 3;
    std::vector<std::uint8_t> inks(count * 4);
    std::vector<std::uint8_t> coverage(count);
    std::vector<std::uint8_t> toned(count * 4);
    const std::uint8_t* sample = artwork.samples.data();
    for (std::size_t i = 0; i < count; ++i, sample += artwork.bands) {
        std::uint8_t alpha = artwork.alpha ? sample[alphaBand] : 255;
        std::uint8_t* px = &toned[i * 4];
        rgbOf(artwork, sample, px);
        rules.pixel(px, alpha, 255);
        coverage[i] = alpha;
        if (artwork.cmyk) {
            std::memcpy(px, sample, 4);  // the inks themselves go on; their lightness only ruled
        } else {
            px[3] = 255;
        }
    }
    if (transforms.separation != nullptr) {
        cmsDoTransform(transforms.separation, toned.data(), inks.data(),
                       static_cast<cmsUInt32Number>(count));
    } else {
        inks = std::move(toned);
    }
    if (!rules.inksAreFull()) {
        for (std::size_t i = 0; i < count * 4; ++i) {
            inks[i] = rules.ink(i % 4, inks[i]);
        }
    }
    PixelBuffer pixels = allocate(artwork);
    cmsDoTransform(transforms.appearance, inks.data(), pixels.get(),
                   static_cast<cmsUInt32Number>(count));
    const bool printsColour = job.printContentMode != "WhiteOnly";
    std::uint8_t* px = pixels.get();
    for (std::size_t i = 0; i < count; ++i, px += 4) {
        px[3] = printsColour ? coverage[i] : 0;
    }
    return {artwork.width, artwork.height, std::move(pixels)};
}

SoftProofImage whitePlane(const SoftProofJob& job, const Artwork& artwork) {
    const imaging::PlateRules rules(plateSettingsOf(job));
    const std::size_t count = static_cast<std::size_t>(artwork.width) * artwork.height;
    std::vector<std::uint8_t> white(count, 0);
    const int alphaBand = artwork.cmyk ? 4 : 3;
    if (job.printContentMode != "ColorOnly") {
        const std::uint8_t* sample = artwork.samples.data();
        for (std::size_t i = 0; i < count; ++i, sample += artwork.bands) {
            std::uint8_t alpha = artwork.alpha ? sample[alphaBand] : 255;
            std::uint8_t rgb[3];
            rgbOf(artwork, sample, rgb);
            white[i] = rules.pixel(rgb, alpha, 255);
        }
    }
    // Pixels per millimetre of the preview: the cell's size on the sheet, or the artwork's
    // pixels at a print resolution while the layout has not sized the cell.
    const auto pixelsPerMM = [&](double cellMM, int artworkPx, int previewPx) {
        if (cellMM > 0.0) {
            return previewPx / cellMM;
        }
        const int source = artworkPx > 0 ? artworkPx : previewPx;
        return previewPx / (source * 25.4 / kFallbackPixelsPerInch);
    };
    imaging::chokeWhitePlane(
        rules, white, artwork.width, artwork.height,
        imaging::chokeRadius(job.whiteChokeMM,
                             pixelsPerMM(job.cellWidthMM, job.artworkWidthPx, artwork.width)),
        imaging::chokeRadius(job.whiteChokeMM,
                             pixelsPerMM(job.cellHeightMM, job.artworkHeightPx, artwork.height)));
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
    const auto stopped = [&job] { return job.stop != nullptr && job.stop->load(); };
    try {
        const Artwork artwork = loadArtwork(job);
        if (stopped()) {
            throw SoftProofError(kSoftProofStopped);
        }
        return job.plane == SoftProofPlane::color ? colourPlane(job, artwork, profiles)
                                                  : whitePlane(job, artwork);
    } catch (const SoftProofError&) {
        // A killed decode fails as a broken file would; say why it really ended.
        if (stopped()) {
            throw SoftProofError(kSoftProofStopped);
        }
        throw;
    }
}

}  // namespace vesk::engine
