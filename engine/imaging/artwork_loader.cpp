// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "imaging/artwork_loader.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "imaging/colour_management.h"
#include "imaging/image_library.h"

namespace vesk::engine::imaging {

namespace {

// The file behind a stoppable source, closed with it.
struct StoppableFile {
    int descriptor = -1;
    const std::atomic<bool>* stop = nullptr;
};

gint64 readStoppable(VipsSourceCustom*, void* buffer, gint64 length, void* state) {
    const auto& file = *static_cast<const StoppableFile*>(state);
    if (file.stop->load()) {
        vips_error("VipsSource", "%s", "stopped");
        return -1;
    }
    ssize_t read = 0;
    do {
        read = ::read(file.descriptor, buffer, static_cast<std::size_t>(length));
    } while (read < 0 && errno == EINTR);
    return read;
}

gint64 seekStoppable(VipsSourceCustom*, gint64 offset, int whence, void* state) {
    const auto& file = *static_cast<const StoppableFile*>(state);
    return ::lseek(file.descriptor, static_cast<off_t>(offset), whence);
}

void closeStoppable(void* state) {
    auto* file = static_cast<StoppableFile*>(state);
    ::close(file->descriptor);
    delete file;
}

// Null on failure, with the reason in libvips' buffer.
VipsSource* stoppableSource(const std::filesystem::path& file, const std::atomic<bool>& stop) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        vips_error_system(errno, "VipsSource", "unable to open \"%s\"", file.c_str());
        return nullptr;
    }
    VipsSourceCustom* source = vips_source_custom_new();
    auto* state = new StoppableFile{descriptor, &stop};
    g_object_set_data_full(G_OBJECT(source), "vesk-stoppable-file", state, closeStoppable);
    g_signal_connect(source, "read", G_CALLBACK(readStoppable), state);
    g_signal_connect(source, "seek", G_CALLBACK(seekStoppable), state);
    return VIPS_SOURCE(source);
}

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
    if (stop == nullptr) {
        return vips_thumbnail(file.c_str(), out, side, "height", side, "size", VIPS_SIZE_DOWN,
                              "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr);
    }
    VipsSource* source = stoppableSource(file, *stop);
    if (source == nullptr) {
        return -1;
    }
    const int result = vips_thumbnail_source(source, out, side, "height", side, "size",
                                             VIPS_SIZE_DOWN, "fail_on", VIPS_FAIL_ON_TRUNCATED,
                                             nullptr);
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
