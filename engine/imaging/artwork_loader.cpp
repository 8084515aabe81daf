// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "imaging/artwork_loader.h"

#include "imaging/colour_management.h"
#include "imaging/image_library.h"

namespace vesk::engine::imaging {

VipsImage* openArtwork(const std::filesystem::path& file, ArtworkAccess access) {
    if (!startImageLibrary()) {
        vips_error("VipsImage", "%s", kLibraryNotStarted);
        return nullptr;
    }
    return vips_image_new_from_file(
        file.c_str(), "access",
        access == ArtworkAccess::sequential ? VIPS_ACCESS_SEQUENTIAL : VIPS_ACCESS_RANDOM,
        "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr);
}

int thumbnailArtwork(const std::filesystem::path& file, int side, VipsImage** out) {
    if (!startImageLibrary()) {
        vips_error("VipsImage", "%s", kLibraryNotStarted);
        return -1;
    }
    return vips_thumbnail(file.c_str(), out, side, "height", side, "size", VIPS_SIZE_DOWN,
                          "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr);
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
