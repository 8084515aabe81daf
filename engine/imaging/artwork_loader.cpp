// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "imaging/artwork_loader.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <tiffio.h>
#include <unistd.h>
#include <vector>
#include <webp/decode.h>

#include "imaging/colour_management.h"
#include "imaging/image_library.h"

namespace vesk::engine::imaging {

namespace {

class Descriptor {
public:
    explicit Descriptor(const std::filesystem::path& file)
        : _descriptor(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (_descriptor >= 0) {
            ::close(_descriptor);
        }
    }
    int get() const { return _descriptor; }

    // Bytes read into `buffer`, 0 at the end, -1 on failure.
    ssize_t read(void* buffer, std::size_t length) const {
        ssize_t read = 0;
        do {
            read = ::read(_descriptor, buffer, length);
        } while (read < 0 && errno == EINTR);
        return read;
    }

private:
    int _descriptor;
};

// The file behind a stoppable source, closed with it.
struct StoppableFile {
    explicit StoppableFile(const std::filesystem::path& file, const std::atomic<bool>& flag)
        : descriptor(file), stop(&flag) {}
    Descriptor descriptor;
    const std::atomic<bool>* stop;
};

gint64 readStoppable(VipsSourceCustom*, void* buffer, gint64 length, void* state) {
    const auto& file = *static_cast<const StoppableFile*>(state);
    if (file.stop->load()) {
        vips_error("VipsSource", "%s", "stopped");
        return -1;
    }
    return file.descriptor.read(buffer, static_cast<std::size_t>(length));
}

gint64 seekStoppable(VipsSourceCustom*, gint64 offset, int whence, void* state) {
    const auto& file = *static_cast<const StoppableFile*>(state);
    return ::lseek(file.descriptor.get(), static_cast<off_t>(offset), whence);
}

void closeStoppable(void* state) {
    delete static_cast<StoppableFile*>(state);
}

// Null on failure, with the reason in libvips' buffer.
VipsSource* stoppableSource(const std::filesystem::path& file, const std::atomic<bool>& stop) {
    auto state = std::make_unique<StoppableFile>(file, stop);
    if (state->descriptor.get() < 0) {
        vips_error_system(errno, "VipsSource", "unable to open \"%s\"", file.c_str());
        return nullptr;
    }
    VipsSourceCustom* source = vips_source_custom_new();
    g_signal_connect(source, "read", G_CALLBACK(readStoppable), state.get());
    g_signal_connect(source, "seek", G_CALLBACK(seekStoppable), state.get());
    g_object_set_data_full(G_OBJECT(source), "vesk-stoppable-file", state.release(),
                           closeStoppable);
    return VIPS_SOURCE(source);
}

// A still WebP image: the library decodes one in a single call that nothing can stop. Animated
// ones are left to the library, which takes their first frame.
bool isStillWebp(const std::filesystem::path& file) {
    const Descriptor in(file);
    std::array<std::uint8_t, 4096> head{};
    const ssize_t read = in.get() < 0 ? -1 : in.read(head.data(), head.size());
    if (read < 12 || std::memcmp(head.data(), "RIFF", 4) != 0 ||
        std::memcmp(head.data() + 8, "WEBP", 4) != 0) {
        return false;
    }
    // One whose features do not read fails in the decode below, as it would in the library's.
    WebPBitstreamFeatures features;
    return WebPGetFeatures(head.data(), static_cast<std::size_t>(read), &features) !=
               VP8_STATUS_OK ||
           features.has_animation == 0;
}

// The pixels of a still WebP, decoded when they are first asked for by feeding the decoder the
// file a piece at a time, the stop asked before each piece: the decoder works as far as the
// bytes it has reach, so each piece costs little. Once decoded, the rows are copied out.
struct WebpPixels {
    std::filesystem::path file;
    const std::atomic<bool>* stop = nullptr;
    int width = 0;
    int height = 0;
    int bands = 0;
    std::mutex mutex;
    bool tried = false;
    std::string failure;
    std::vector<std::uint8_t> samples;

    static constexpr std::size_t kPieceBytes = 1 << 20;

    // Empty on success, else why not.
    std::string decode() {
        const Descriptor in(file);
        if (in.get() < 0) {
            return std::string("unable to open \"") + file.c_str() + "\": " + std::strerror(errno);
        }
        const std::size_t stride = static_cast<std::size_t>(width) * bands;
        samples.resize(stride * height);
        const auto decoder = std::unique_ptr<WebPIDecoder, decltype(&WebPIDelete)>(
            WebPINewRGB(bands == 4 ? MODE_RGBA : MODE_RGB, samples.data(), samples.size(),
                        static_cast<int>(stride)),
            &WebPIDelete);
        if (!decoder) {
            return "out of memory";
        }
        std::vector<std::uint8_t> piece(kPieceBytes);
        for (;;) {
            if (stop != nullptr && stop->load()) {
                return "stopped";
            }
            const ssize_t read = in.read(piece.data(), piece.size());
            if (read < 0) {
                return std::string("read error: ") + std::strerror(errno);
            }
            if (read == 0) {
                return "the image is cut short";
            }
            const VP8StatusCode status =
                WebPIAppend(decoder.get(), piece.data(), static_cast<std::size_t>(read));
            if (status == VP8_STATUS_OK) {
                return {};
            }
            if (status != VP8_STATUS_SUSPENDED) {
                return "the image cannot be decoded (WebP status " + std::to_string(status) + ")";
            }
        }
    }

    bool ready() {
        const std::lock_guard lock(mutex);
        if (!tried) {
            tried = true;
            failure = decode();
            if (!failure.empty()) {
                samples = {};
            }
        }
        if (!failure.empty()) {
            vips_error("VipsForeignLoadWebp", "%s", failure.c_str());
            return false;
        }
        return true;
    }
};

int generateWebp(VipsRegion* out, void*, void* state, void*, gboolean*) {
    auto& pixels = *static_cast<WebpPixels*>(state);
    if (!pixels.ready()) {
        return -1;
    }
    const VipsRect& area = out->valid;
    const std::size_t stride = static_cast<std::size_t>(pixels.width) * pixels.bands;
    for (int y = area.top; y < VIPS_RECT_BOTTOM(&area); ++y) {
        std::memcpy(VIPS_REGION_ADDR(out, area.left, y),
                    pixels.samples.data() + static_cast<std::size_t>(y) * stride +
                        static_cast<std::size_t>(area.left) * pixels.bands,
                    static_cast<std::size_t>(area.width) * pixels.bands);
    }
    return 0;
}

void freeWebp(void* state) {
    delete static_cast<WebpPixels*>(state);
}

// The still WebP `header` (the library's own, read no further than its header) as an image that
// decodes as WebpPixels does. Null on failure, with the reason in libvips' buffer.
VipsImage* stoppableWebp(const std::filesystem::path& file, VipsImage* header,
                         const std::atomic<bool>* stop) {
    const int bands = vips_image_get_bands(header);
    if (header->BandFmt != VIPS_FORMAT_UCHAR || (bands != 3 && bands != 4)) {
        vips_error("VipsForeignLoadWebp", "%s", "unexpected image layout");
        return nullptr;
    }
    auto* pixels = new WebpPixels;
    pixels->file = file;
    pixels->stop = stop;
    pixels->width = vips_image_get_width(header);
    pixels->height = vips_image_get_height(header);
    pixels->bands = bands;
    VipsImage* image = vips_image_new();
    g_object_set_data_full(G_OBJECT(image), "vesk-webp-pixels", pixels, freeWebp);
    // The header's fields and metadata (profile, orientation, resolution) carry over.
    if (vips_image_pipelinev(image, VIPS_DEMAND_STYLE_ANY, header, nullptr) != 0 ||
        vips_image_generate(image, nullptr, generateWebp, nullptr, pixels, nullptr) != 0) {
        g_object_unref(image);
        return nullptr;
    }
    return image;
}

// The thumbnail of a source does not hand its own fail_on to the loader it opens, so a loader
// that meets the end of its data early (a stopped read among them) would go on making rows of
// nothing to the end of the image; told in the loader's own options, it fails at the next strip.
constexpr const char* kLoaderFailsOn = "fail_on=truncated";

bool started() {
    if (!startImageLibrary()) {
        vips_error("VipsImage", "%s", kLibraryNotStarted);
        return false;
    }
    return true;
}

}  // namespace

VipsImage* openArtwork(const std::filesystem::path& file, ArtworkAccess access,
                       const std::atomic<bool>* stop) {
    if (!started()) {
        return nullptr;
    }
    const VipsAccess mode =
        access == ArtworkAccess::sequential ? VIPS_ACCESS_SEQUENTIAL : VIPS_ACCESS_RANDOM;
    if (isStillWebp(file)) {
        VipsImage* header = vips_image_new_from_file(file.c_str(), "access", mode, "fail_on",
                                                     VIPS_FAIL_ON_TRUNCATED, nullptr);
        if (header == nullptr) {
            return nullptr;
        }
        VipsImage* image = stoppableWebp(file, header, stop);
        g_object_unref(header);
        return image;
    }
    if (stop == nullptr) {
        return vips_image_new_from_file(file.c_str(), "access", mode, "fail_on",
                                        VIPS_FAIL_ON_TRUNCATED, nullptr);
    }
    VipsSource* source = stoppableSource(file, *stop);
    if (source == nullptr) {
        return nullptr;
    }
    VipsImage* image = vips_image_new_from_source(source, "", "access", mode, "fail_on",
                                                  VIPS_FAIL_ON_TRUNCATED, nullptr);
    g_object_unref(source);
    return image;
}

int thumbnailArtwork(const std::filesystem::path& file, int side, VipsImage** out,
                     const std::atomic<bool>* stop) {
    if (!started()) {
        return -1;
    }
    if (isStillWebp(file)) {
        VipsImage* image = openArtwork(file, ArtworkAccess::random, stop);
        if (image == nullptr) {
            return -1;
        }
        const int result =
            vips_thumbnail_image(image, out, side, "height", side, "size", VIPS_SIZE_DOWN, nullptr);
        g_object_unref(image);
        return result;
    }
    if (stop == nullptr) {
        return vips_thumbnail(file.c_str(), out, side, "height", side, "size", VIPS_SIZE_DOWN,
                              "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr);
    }
    VipsSource* source = stoppableSource(file, *stop);
    if (source == nullptr) {
        return -1;
    }
    const int result =
        vips_thumbnail_source(source, out, side, "option_string", kLoaderFailsOn, "height", side,
                              "size", VIPS_SIZE_DOWN, "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr);
    g_object_unref(source);
    return result;
}

int toEightBitRgb(VipsImage* in, VipsImage** out) {
    // Already so: every further step in a pipeline costs its buffers on each region it fills.
    if (in->Type == VIPS_INTERPRETATION_sRGB && in->BandFmt == VIPS_FORMAT_UCHAR &&
        (in->Bands == 3 || in->Bands == 4)) {
        g_object_ref(in);
        *out = in;
        return 0;
    }
    VipsImage* rgb = nullptr;
    if (vips_colourspace(in, &rgb, VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
        return -1;
    }
    const int result = vips_cast_uchar(rgb, out, nullptr);
    g_object_unref(rgb);
    return result;
}

std::uint64_t tiffPiecePixels(const std::filesystem::path& file) {
    // libtiff reports through the handlers libvips set when it started.
    if (!started()) {
        return 0;
    }
    TIFF* tiff = TIFFOpen(file.c_str(), "rm");
    if (tiff == nullptr) {
        return 0;  // the import's own read of it says why
    }
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    std::uint64_t pixels = 0;
    if (TIFFIsTiled(tiff) != 0) {
        std::uint32_t tileWidth = 0;
        std::uint32_t tileHeight = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
        pixels = std::uint64_t{tileWidth} * tileHeight;
    } else if (compression != COMPRESSION_NONE) {
        std::uint32_t rows = height;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
        pixels = std::uint64_t{width} * std::min(rows, height);
    }
    TIFFClose(tiff);
    return pixels;
}

std::vector<std::uint8_t> embeddedRgbProfile(VipsImage* image) {
    const void* blob = nullptr;
    std::size_t length = 0;
    if (vips_image_get_typeof(image, VIPS_META_ICC_NAME) == 0 ||
        vips_image_get_blob(image, VIPS_META_ICC_NAME, &blob, &length) != 0) {
        return {};
    }
    const auto* bytes = static_cast<const std::uint8_t*>(blob);
    std::vector<std::uint8_t> profile(bytes, bytes + length);
    const Profile opened = openProfile(profile);
    if (!opened || cmsGetColorSpace(opened.get()) != cmsSigRgbData) {
        return {};
    }
    // A profile whose header reads but whose tags do not (cut short, say) would fail every
    // transform made from it; it counts as none, as one of another colour space does.
    const Profile display = srgbProfile();
    const Transform usable(cmsCreateTransform(opened.get(), TYPE_RGB_8, display.get(), TYPE_RGB_8,
                                              INTENT_PERCEPTUAL, 0));
    return usable ? profile : std::vector<std::uint8_t>{};
}

}  // namespace vesk::engine::imaging
