// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "imaging/artwork_loader.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/mman.h>
#include <system_error>
#include <thread>
#include <tiffio.h>
#include <unistd.h>
#include <vector>
#include <webp/decode.h>

#include "base/thread_start.h"
#include "imaging/artwork_format.h"
#include "imaging/colour_management.h"
#include "imaging/growing_file.h"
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

// A file being written behind a source: reads past what is written wait for the writer, and
// fail once its writing failed or the stop is asked. The file is opened at the first read,
// once the writer has made it.
struct FileBeingWritten {
    FileBeingWritten(const GrowingFile& growing, const std::atomic<bool>& flag)
        : file(&growing), stop(&flag) {}
    const GrowingFile* file;
    const std::atomic<bool>* stop;
    std::optional<Descriptor> descriptor;
    std::uint64_t position = 0;  // read in order: where the descriptor stands
};

gint64 readBeingWritten(VipsSourceCustom*, void* buffer, gint64 length, void* state) {
    auto& being = *static_cast<FileBeingWritten*>(state);
    const auto stopped = [&] { return being.stop->load(); };
    const GrowingFile::Extent extent =
        stopped() ? GrowingFile::Extent{} : being.file->waitPast(being.position);
    if (stopped()) {
        vips_error("VipsSource", "%s", "stopped");
        return -1;
    }
    if (being.position >= extent.bytes) {
        if (extent.whole) {
            return 0;
        }
        vips_error("VipsSource", "%s", "the image could not be written");
        return -1;
    }
    if (!being.descriptor) {
        being.descriptor.emplace(being.file->file());
    }
    if (being.descriptor->get() < 0) {
        vips_error_system(errno, "VipsSource", "unable to open \"%s\"", being.file->file().c_str());
        return -1;
    }
    const ssize_t read = being.descriptor->read(
        buffer, static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(length),
                                                                 extent.bytes - being.position)));
    if (read > 0) {
        being.position += static_cast<std::uint64_t>(read);
    }
    return read;
}

void closeBeingWritten(void* state) {
    delete static_cast<FileBeingWritten*>(state);
}

// A still WebP image: the library decodes one in a single call that nothing can stop. Animated
// ones are left to the library, which takes their first frame.
bool isStillWebp(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> head = fileHead(file);
    const ArtworkFormat* format = formatOfHead(head);
    if (format == nullptr || format->decoding != Decoding::whole) {
        return false;
    }
    // One whose features do not read fails in the decode below, as it would in the library's.
    WebPBitstreamFeatures features;
    return WebPGetFeatures(head.data(), head.size(), &features) != VP8_STATUS_OK ||
           features.has_animation == 0;
}

// An unlinked file in the image library's temporary folder with room for `bytes` taken at once:
// a full disc fails here, not as a fault while the file is written through memory. -1 with the
// reason in `failure` otherwise; nothing is left behind once it is closed.
int spillFile(std::size_t bytes, std::string& failure) {
    const char* folder = g_get_tmp_dir();
    int descriptor = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (descriptor < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        std::string name = std::string(folder) + "/vesk-webp-XXXXXX";
        descriptor = ::mkostemp(name.data(), O_CLOEXEC);
        if (descriptor >= 0) {
            ::unlink(name.c_str());
        }
    }
    if (descriptor < 0) {
        failure = std::string("no temporary file in \"") + folder + "\": " + std::strerror(errno);
        return -1;
    }
    if (const int error = ::posix_fallocate(descriptor, 0, static_cast<off_t>(bytes)); error != 0) {
        ::close(descriptor);
        failure = "no room for the decoded image (" + std::to_string(bytes >> 20) + " MiB) in \"" +
                  folder + "\": " + std::strerror(error);
        return -1;
    }
    return descriptor;
}

// The spill file mapped into memory for a decoder to write the whole image into. What it writes
// are pages of the file, which the kernel writes back and lets go of whenever it needs the room.
class SpillMapping {
public:
    SpillMapping(int descriptor, std::size_t bytes)
        : _bytes(bytes)
        , _at(::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, descriptor, 0)) {}
    SpillMapping(const SpillMapping&) = delete;
    SpillMapping& operator=(const SpillMapping&) = delete;
    ~SpillMapping() {
        if (_at != MAP_FAILED) {
            ::munmap(_at, _bytes);
        }
    }

    // Null when the file could not be mapped, with errno set.
    std::uint8_t* get() const {
        return _at == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(_at);
    }

private:
    std::size_t _bytes;
    void* _at;
};

// Decodes the still WebP `file` into `output`, the whole image, by feeding the decoder the file
// a piece at a time, the stop asked before each piece: the decoder works as far as the bytes it
// has reach. Empty on success, else why not.
std::string decodeWebp(const std::filesystem::path& file, std::uint8_t* output, std::size_t bytes,
                       std::size_t stride, bool alpha, const std::atomic<bool>& stop) {
    constexpr std::size_t kPieceBytes = 1 << 20;
    const Descriptor in(file);
    if (in.get() < 0) {
        return std::string("unable to open \"") + file.c_str() + "\": " + std::strerror(errno);
    }
    const auto decoder = std::unique_ptr<WebPIDecoder, decltype(&WebPIDelete)>(
        WebPINewRGB(alpha ? MODE_RGBA : MODE_RGB, output, bytes, static_cast<int>(stride)),
        &WebPIDelete);
    if (!decoder) {
        return "out of memory";
    }
    std::vector<std::uint8_t> piece(kPieceBytes);
    for (;;) {
        if (stop.load()) {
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

// How often a wait for a decode on a thread of its own asks the stop.
constexpr auto kStopPoll = std::chrono::milliseconds(20);

// Decodes past the disc threshold take a gigabyte and more of the decoder's own (a lossless
// image four bytes a pixel), so they run one at a time; a wait for the turn asks `stop` and
// gives up, with null, once it reads true.
class LargeDecodeTurn {
public:
    LargeDecodeTurn(const LargeDecodeTurn&) = delete;
    LargeDecodeTurn& operator=(const LargeDecodeTurn&) = delete;
    ~LargeDecodeTurn() {
        Turns& turns = shared();
        {
            const std::lock_guard lock(turns.mutex);
            turns.taken = false;
        }
        turns.freed.notify_all();
    }

    static std::unique_ptr<LargeDecodeTurn> take(const std::atomic<bool>* stop) {
        Turns& turns = shared();
        std::unique_lock lock(turns.mutex);
        while (!turns.freed.wait_for(lock, kStopPoll, [&] { return !turns.taken; })) {
            if (stopRequested(stop)) {
                return nullptr;
            }
        }
        turns.taken = true;
        return std::unique_ptr<LargeDecodeTurn>(new LargeDecodeTurn);
    }

private:
    struct Turns {
        std::mutex mutex;
        std::condition_variable freed;
        bool taken = false;
    };

    LargeDecodeTurn() = default;

    // Never destroyed: a decode left behind may hand its turn back while the process exits.
    static Turns& shared() {
        static auto* const turns = new Turns;
        return *turns;
    }
};

// A decode into a temporary file on a thread of its own, shared by that thread and the one
// waiting for it. A piece of a flat image a few bytes long can hold most of it, which the
// decoder then takes in one call for seconds: the wait asks the stop meanwhile and, once it is
// raised, leaves the thread to end before its next piece and drop what it made, holding the
// turn until then.
struct SpilledDecode {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::atomic<bool> stop{false};
    std::string failure;
    int spill = -1;

    SpilledDecode() = default;
    SpilledDecode(const SpilledDecode&) = delete;
    SpilledDecode& operator=(const SpilledDecode&) = delete;
    ~SpilledDecode() {
        if (spill >= 0) {
            ::close(spill);
        }
    }

    // Runs on the decode's own thread.
    void run(const std::filesystem::path& file, std::size_t bytes, std::size_t stride, bool alpha) {
        std::string why;
        const int descriptor = spillFile(bytes, why);
        if (descriptor >= 0) {
            const SpillMapping mapped(descriptor, bytes);
            why = mapped.get() == nullptr
                      ? std::string("the decoded image cannot be mapped: ") + std::strerror(errno)
                      : decodeWebp(file, mapped.get(), bytes, stride, alpha, stop);
        }
        const std::lock_guard lock(mutex);
        failure = std::move(why);
        if (failure.empty()) {
            spill = descriptor;
        } else if (descriptor >= 0) {
            ::close(descriptor);
        }
        done = true;
        ended.notify_all();
    }

    // The file of the decoded image, or -1 with the reason in `why`.
    static int decode(const std::filesystem::path& file, std::size_t bytes, std::size_t stride,
                      bool alpha, const std::atomic<bool>* stop, std::string& why) {
        std::unique_ptr<LargeDecodeTurn> turn = LargeDecodeTurn::take(stop);
        if (!turn) {
            why = "stopped";
            return -1;
        }
        auto shared = std::make_shared<SpilledDecode>();
        try {
            startThread([shared, turn = std::move(turn), file, bytes, stride, alpha] {
                shared->run(file, bytes, stride, alpha);
            }).detach();
        } catch (const std::system_error& error) {
            why = std::string("the image cannot be decoded: ") + error.what();
            return -1;
        }
        std::unique_lock lock(shared->mutex);
        while (!shared->ended.wait_for(lock, kStopPoll, [&] { return shared->done; })) {
            if (stopRequested(stop)) {
                shared->stop = true;
                why = "stopped";
                return -1;
            }
        }
        why = shared->failure;
        return std::exchange(shared->spill, -1);
    }
};

// The pixels of a still WebP, decoded when they are first asked for. The decoder writes into
// one buffer of the whole image, so above the image library's disc threshold (where libvips
// keeps the images it decodes for random access in a file too) that buffer is a file mapped
// into memory as little as the decoder writes, and rows are read back from the file; below it,
// they stay in memory and are copied out.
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
    int spill = -1;  // the file that holds them instead

    WebpPixels() = default;
    WebpPixels(const WebpPixels&) = delete;
    WebpPixels& operator=(const WebpPixels&) = delete;
    ~WebpPixels() {
        if (spill >= 0) {
            ::close(spill);
        }
    }

    std::size_t stride() const { return static_cast<std::size_t>(width) * bands; }

    // Empty on success, else why not.
    std::string decode() {
        const std::size_t bytes = stride() * height;
        if (bytes > vips_get_disc_threshold()) {
            std::string why;
            spill = SpilledDecode::decode(file, bytes, stride(), bands == 4, stop, why);
            return why;
        }
        samples.resize(bytes);
        std::string why = decodeWebp(file, samples.data(), bytes, stride(), bands == 4,
                                     stop != nullptr ? *stop : neverStopped());
        if (!why.empty()) {
            samples = {};
        }
        return why;
    }

    bool ready() {
        const std::lock_guard lock(mutex);
        if (!tried) {
            tried = true;
            failure = decode();
        }
        if (!failure.empty()) {
            vips_error("VipsForeignLoadWebp", "%s", failure.c_str());
            return false;
        }
        return true;
    }

    // Copies `length` bytes of row `y` from `x` on; false with the reason in libvips' buffer.
    bool copyRow(int y, int x, std::uint8_t* to, std::size_t length) const {
        const std::size_t offset =
            static_cast<std::size_t>(y) * stride() + static_cast<std::size_t>(x) * bands;
        if (spill < 0) {
            std::memcpy(to, samples.data() + offset, length);
            return true;
        }
        for (std::size_t done = 0; done < length;) {
            const ssize_t read =
                ::pread(spill, to + done, length - done, static_cast<off_t>(offset + done));
            if (read <= 0 && !(read < 0 && errno == EINTR)) {
                vips_error("VipsForeignLoadWebp", "the decoded image cannot be read back: %s",
                           read < 0 ? std::strerror(errno) : "it ends early");
                return false;
            }
            done += read > 0 ? static_cast<std::size_t>(read) : 0;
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
    for (int y = area.top; y < VIPS_RECT_BOTTOM(&area); ++y) {
        if (!pixels.copyRow(y, area.left,
                            reinterpret_cast<std::uint8_t*>(VIPS_REGION_ADDR(out, area.left, y)),
                            static_cast<std::size_t>(area.width) * pixels.bands)) {
            return -1;
        }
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

// The still WebP `file` as stoppableWebp makes it, with the library's own header. Null on
// failure, with the reason in libvips' buffer.
VipsImage* openStillWebp(const std::filesystem::path& file, VipsAccess mode,
                         const std::atomic<bool>* stop) {
    VipsImage* header = vips_image_new_from_file(file.c_str(), "access", mode, "fail_on",
                                                 VIPS_FAIL_ON_TRUNCATED, nullptr);
    if (header == nullptr) {
        return nullptr;
    }
    VipsImage* image = stoppableWebp(file, header, stop);
    g_object_unref(header);
    return image;
}

// The thumbnail of a source does not hand its own fail_on to the loader it opens, so a loader
// that meets the end of its data early (a stopped read among them) would go on making rows of
// nothing to the end of the image; told in the loader's own options, it fails at the next strip.
constexpr const char* kLoaderFailsOn = "fail_on=truncated";

// Every open starts here, leaving no warning of an earlier one to pass for its reason.
bool started() {
    if (!startImageLibrary()) {
        vips_error("VipsImage", "%s", kLibraryNotStarted);
        return false;
    }
    takeLibraryWarning();
    return true;
}

}  // namespace

VipsImage* openArtwork(const std::filesystem::path& file, ArtworkAccess access,
                       const std::atomic<bool>* stop, int shrink) {
    if (!started()) {
        return nullptr;
    }
    const VipsAccess mode =
        access == ArtworkAccess::sequential ? VIPS_ACCESS_SEQUENTIAL : VIPS_ACCESS_RANDOM;
    if (isStillWebp(file)) {
        return openStillWebp(file, mode, stop);
    }
    if (stop == nullptr && shrink == 1) {
        return vips_image_new_from_file(file.c_str(), "access", mode, "fail_on",
                                        VIPS_FAIL_ON_TRUNCATED, nullptr);
    }
    VipsSource* source = stoppableSource(file, stop != nullptr ? *stop : neverStopped());
    if (source == nullptr) {
        return nullptr;
    }
    const std::string options = shrink > 1 ? "shrink=" + std::to_string(shrink) : std::string();
    VipsImage* image = vips_image_new_from_source(source, options.c_str(), "access", mode,
                                                  "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr);
    g_object_unref(source);
    return image;
}

VipsImage* openArtworkWhileWritten(const GrowingFile& file, const std::atomic<bool>& stop) {
    if (!started()) {
        return nullptr;
    }
    VipsSourceCustom* source = vips_source_custom_new();
    auto* state = new FileBeingWritten(file, stop);
    // No seek: as for a pipe, libvips keeps what it reads of the head to read it again, and
    // never asks for the length, which only the writer's end would tell.
    g_signal_connect(source, "read", G_CALLBACK(readBeingWritten), state);
    g_object_set_data_full(G_OBJECT(source), "vesk-file-being-written", state, closeBeingWritten);
    VipsImage* image =
        vips_image_new_from_source(VIPS_SOURCE(source), "", "access", VIPS_ACCESS_SEQUENTIAL,
                                   "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr);
    g_object_unref(source);
    return image;
}

int thumbnailArtwork(const std::filesystem::path& file, int side, VipsImage** out,
                     const std::atomic<bool>* stop) {
    if (!started()) {
        return -1;
    }
    if (isStillWebp(file)) {
        VipsImage* image = openStillWebp(file, VIPS_ACCESS_RANDOM, stop);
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
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    std::uint64_t pixels = 0;
    if (TIFFIsTiled(tiff) != 0) {
        std::uint32_t tileWidth = 0;
        std::uint32_t tileHeight = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileHeight);
        pixels = std::uint64_t{tileWidth} * tileHeight;
    } else {
        std::uint32_t rows = height;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
        pixels = std::uint64_t{width} * std::min(rows, height);
    }
    TIFFClose(tiff);
    return pixels;
}

std::vector<std::uint8_t> embeddedProfile(VipsImage* image) {
    const void* blob = nullptr;
    std::size_t length = 0;
    if (vips_image_get_typeof(image, VIPS_META_ICC_NAME) == 0 ||
        vips_image_get_blob(image, VIPS_META_ICC_NAME, &blob, &length) != 0) {
        return {};
    }
    const auto* bytes = static_cast<const std::uint8_t*>(blob);
    return {bytes, bytes + length};
}

std::vector<std::uint8_t> embeddedRgbProfile(VipsImage* image) {
    std::vector<std::uint8_t> profile = embeddedProfile(image);
    if (profile.empty()) {
        return {};
    }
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
