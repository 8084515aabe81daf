// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "preview/soft_proof_imaging.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <lcms2.h>
#include <optional>
#include <span>
#include <system_error>
#include <vector>
#include <vips/vips.h>

#include "preview/vips_image.h"
#include "preview/white_choke.h"
#include "project/file_io.h"

namespace vesk::engine {

namespace {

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

cmsColorSpaceSignature profileSpace(std::span<const std::uint8_t> bytes) {
    cmsHPROFILE profile =
        cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    if (profile == nullptr) {
        return cmsColorSpaceSignature{};
    }
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile);
    cmsCloseProfile(profile);
    return space;
}

Artwork loadArtwork(const SoftProofJob& job) {
    ensureVipsStarted();
    const std::string file = job.artworkFile.string();
    // Random access: turning CMYK artwork upright may read it out of order.
    VipsImageRef header;
    *header.out() =
        vips_image_new_from_file(file.c_str(), "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr);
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
        if (vips_thumbnail(file.c_str(), image.out(), kSoftProofMaxSide, "height",
                           kSoftProofMaxSide, "size", VIPS_SIZE_DOWN, "fail_on",
                           VIPS_FAIL_ON_TRUNCATED, nullptr) != 0) {
            VipsImageRef::fail("The artwork could not be read");
        }
        // Grey becomes RGB and 16 bits become 8; the samples keep their values otherwise, so an
        // embedded RGB profile still describes them.
        image.then(
            [](VipsImage* in, VipsImage** out) {
                return vips_colourspace(in, out, VIPS_INTERPRETATION_sRGB, nullptr);
            },
            "The artwork could not be converted");
        if (vips_image_get_format(image.get()) != VIPS_FORMAT_UCHAR) {
            image.then(
                [](VipsImage* in, VipsImage** out) { return vips_cast_uchar(in, out, nullptr); },
                "The artwork could not be converted");
        }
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

    const void* blob = nullptr;
    std::size_t blobSize = 0;
    if (vips_image_get_typeof(image.get(), VIPS_META_ICC_NAME) != 0 &&
        vips_image_get_blob(image.get(), VIPS_META_ICC_NAME, &blob, &blobSize) == 0) {
        const std::span embedded(static_cast<const std::uint8_t*>(blob), blobSize);
        if (profileSpace(embedded) == (cmyk ? cmsSigCmykData : cmsSigRgbData)) {
            artwork.profile.assign(embedded.begin(), embedded.end());
        }
    }
    return artwork;
}

// --- lcms2 ---

struct ProfileDeleter {
    void operator()(void* profile) const noexcept { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileDeleter>;
struct TransformDeleter {
    void operator()(void* transform) const noexcept { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformDeleter>;

cmsUInt32Number intentOf(const std::string& name) {
    if (name == "relative_colorimetric") {
        return INTENT_RELATIVE_COLORIMETRIC;
    }
    if (name == "saturation") {
        return INTENT_SATURATION;
    }
    if (name == "absolute_colorimetric") {
        return INTENT_ABSOLUTE_COLORIMETRIC;
    }
    return INTENT_PERCEPTUAL;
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
        cmsUInt32Number inputFormat = 0;
        cmsUInt32Number intent = 0;
        bool blackPointCompensation = false;
        bool operator==(const Key&) const = default;
    };

    std::optional<OutputFile> outputFile;
    Profile output;
    std::optional<Key> key;
    Transform transform;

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
        Profile profile(
            cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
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

    cmsHTRANSFORM proofing(const SoftProofJob& job, const Artwork& artwork) {
        Key wanted;
        cmsHPROFILE proof = outputProfile(job.cmykProfile, wanted.output);
        wanted.input = artwork.profile;
        wanted.inputFormat = artwork.cmyk ? (artwork.alpha ? TYPE_CMYKA_8 : TYPE_CMYK_8)
                                          : (artwork.alpha ? TYPE_RGBA_8 : TYPE_RGB_8);
        wanted.intent = intentOf(job.renderingIntent);
        wanted.blackPointCompensation = job.blackPointCompensation;
        if (key == wanted && transform) {
            return transform.get();
        }
        transform.reset();
        key.reset();
        Profile input;
        if (!artwork.profile.empty()) {
            input.reset(cmsOpenProfileFromMem(
                artwork.profile.data(), static_cast<cmsUInt32Number>(artwork.profile.size())));
        }
        cmsHPROFILE source = input ? input.get() : nullptr;
        if (source == nullptr && !artwork.cmyk) {
            input.reset(cmsCreate_sRGBProfile());
            source = input.get();
        }
        // CMYK artwork without a profile of its own is taken to be in the printer's inks.
        if (source == nullptr) {
            source = proof;
        }
        const Profile display(cmsCreate_sRGBProfile());
        cmsUInt32Number flags = cmsFLAGS_SOFTPROOFING;
        if (job.blackPointCompensation) {
            flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
        }
        if (artwork.alpha) {
            flags |= cmsFLAGS_COPY_ALPHA;
        }
        Transform made(cmsCreateProofingTransform(source, wanted.inputFormat, display.get(),
                                                  TYPE_RGBA_8, proof, wanted.intent,
                                                  INTENT_RELATIVE_COLORIMETRIC, flags));
        if (!made) {
            throw SoftProofError(kRenderingFailed);
        }
        transform = std::move(made);
        key = std::move(wanted);
        return transform.get();
    }
};

SoftProofProfiles::SoftProofProfiles() : _state(std::make_unique<State>()) {}
SoftProofProfiles::~SoftProofProfiles() = default;

namespace {

// --- Tone ---

double luma(double r, double g, double b) {
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

std::uint8_t toByte(double value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

// Brightness scales, contrast pivots on the middle, gamma bends (above 1 lightens), all per
// channel through one table; saturation then moves each channel from the pixel's luma.
class ToneCurve {
public:
    explicit ToneCurve(const SoftProofTone& tone) : _saturation(tone.saturation) {
        const double gamma = tone.gamma > 0.0 ? tone.gamma : 1.0;
        for (int v = 0; v < 256; ++v) {
            double x = v / 255.0 * tone.brightness;
            x = (x - 0.5) * tone.contrast + 0.5;
            x = std::pow(std::clamp(x, 0.0, 1.0), 1.0 / gamma);
            _table[v] = toByte(x);
        }
        _identity = _saturation == 1.0;
        for (int v = 0; v < 256 && _identity; ++v) {
            _identity = _table[v] == v;
        }
    }

    bool identity() const { return _identity; }

    void apply(std::uint8_t* rgb) const {
        double c[3];
        for (int i = 0; i < 3; ++i) {
            c[i] = _table[rgb[i]] / 255.0;
        }
        if (_saturation != 1.0) {
            const double y = luma(c[0], c[1], c[2]);
            for (double& channel : c) {
                channel = y + (channel - y) * _saturation;
            }
        }
        for (int i = 0; i < 3; ++i) {
            rgb[i] = toByte(c[i]);
        }
    }

private:
    std::array<std::uint8_t, 256> _table{};
    double _saturation;
    bool _identity = true;
};

// Each ink's density scales the share of the pixel it prints: cyan, magenta and yellow their
// channel's coverage above the grey part, black the grey part, the colour density all of it.
void applyDensities(std::uint8_t* rgb, const SoftProofDensities& d) {
    const double c = 1.0 - rgb[0] / 255.0;
    const double m = 1.0 - rgb[1] / 255.0;
    const double y = 1.0 - rgb[2] / 255.0;
    const double k = std::min({c, m, y});
    const double inks[3] = {c, m, y};
    const double own[3] = {d.cyan, d.magenta, d.yellow};
    for (int i = 0; i < 3; ++i) {
        const double coverage = ((inks[i] - k) * own[i] + k * d.black) * d.color;
        rgb[i] = toByte(1.0 - coverage);
    }
}

bool densitiesAreFull(const SoftProofDensities& d) {
    return d.color == 1.0 && d.cyan == 1.0 && d.magenta == 1.0 && d.yellow == 1.0 && d.black == 1.0;
}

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
    cmsHTRANSFORM transform = profiles.state().proofing(job, artwork);
    PixelBuffer pixels = allocate(artwork);
    const std::size_t count = static_cast<std::size_t>(artwork.width) * artwork.height;
    if (!artwork.alpha) {
        std::memset(pixels.get(), 0xff, count * 4);
    }
    cmsDoTransform(transform, artwork.samples.data(), pixels.get(),
                   static_cast<cmsUInt32Number>(count));
    const ToneCurve tone(job.tone);
    const bool fullDensity = densitiesAreFull(job.densities);
    const bool printsColour = job.printContentMode != "WhiteOnly";
    std::uint8_t* px = pixels.get();
    for (std::size_t i = 0; i < count; ++i, px += 4) {
        if (!tone.identity()) {
            tone.apply(px);
        }
        if (!fullDensity) {
            applyDensities(px, job.densities);
        }
        if (!printsColour) {
            px[3] = 0;
        }
    }
    return {artwork.width, artwork.height, std::move(pixels)};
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
        rgb[i] = toByte((1.0 - sample[i] / 255.0) * k);
    }
}

SoftProofImage whitePlane(const SoftProofJob& job, const Artwork& artwork) {
    const std::size_t count = static_cast<std::size_t>(artwork.width) * artwork.height;
    std::vector<float> coverage(count, 0.0f);
    const bool fillAll = job.whitePlateMode == "FillAll";
    const bool gradient =
        job.whitePlateMode == "GradientNegative" || job.whitePlateMode == "GradientPositive";
    const bool removeBackground = !fillAll && job.removeWhiteBackground;
    const ToneCurve tone(job.tone);
    const bool toned = !fillAll && (removeBackground || gradient) && !tone.identity();
    const int alphaBand = artwork.cmyk ? 4 : 3;
    if (job.printContentMode != "ColorOnly") {
        const std::uint8_t* sample = artwork.samples.data();
        for (std::size_t i = 0; i < count; ++i, sample += artwork.bands) {
            if (fillAll) {
                coverage[i] = 1.0f;
                continue;
            }
            const double alpha = artwork.alpha ? sample[alphaBand] / 255.0 : 1.0;
            std::uint8_t rgb[3];
            rgbOf(artwork, sample, rgb);
            if (toned) {
                tone.apply(rgb);
            }
            if (removeBackground &&
                std::min({rgb[0], rgb[1], rgb[2]}) >= job.whiteBackgroundThreshold) {
                continue;
            }
            double amount = alpha;
            if (gradient) {
                const double y = luma(rgb[0], rgb[1], rgb[2]) / 255.0;
                amount *= job.whitePlateMode == "GradientPositive" ? y : 1.0 - y;
            }
            coverage[i] = static_cast<float>(amount);
        }
    }
    // Millimetres per preview pixel: the cell's size on the sheet, or the artwork's pixels at a
    // print resolution while the layout has not sized the cell.
    const auto mmPerPixel = [&](double cellMM, int artworkPx, int previewPx) {
        if (cellMM > 0.0) {
            return cellMM / previewPx;
        }
        const int source = artworkPx > 0 ? artworkPx : previewPx;
        return source * 25.4 / kFallbackPixelsPerInch / previewPx;
    };
    chokeCoverage(coverage, artwork.width, artwork.height,
                  mmPerPixel(job.cellWidthMM, job.artworkWidthPx, artwork.width),
                  mmPerPixel(job.cellHeightMM, job.artworkHeightPx, artwork.height),
                  job.whiteChokeMM);
    PixelBuffer pixels = allocate(artwork);
    const double density = std::clamp(job.densities.white, 0.0, 1.0);
    std::uint8_t* px = pixels.get();
    for (std::size_t i = 0; i < count; ++i, px += 4) {
        std::memcpy(px, kWhitePlateTint, 3);
        px[3] = toByte(coverage[i] * density);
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
