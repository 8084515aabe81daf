// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "imaging/colour_management.h"

namespace vesk::engine::imaging {

Profile openProfile(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return nullptr;
    }
    return Profile(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
}

Profile srgbProfile() {
    return Profile(cmsCreate_sRGBProfile());
}

cmsColorSpaceSignature profileSpace(std::span<const std::uint8_t> bytes) {
    const Profile profile = openProfile(bytes);
    return profile ? cmsGetColorSpace(profile.get()) : cmsColorSpaceSignature{};
}

int renderingIntentNamed(std::string_view name) {
    return name == "relative_colorimetric"   ? 1
           : name == "saturation"            ? 2
           : name == "absolute_colorimetric" ? 3
                                             : 0;
}

cmsUInt32Number lcmsIntent(int intent) {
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

// Both transforms keep lcms2's one-pixel cache: a run of equal pixels is converted once. The
// cache gives the very values a conversion gives, and each call works on a copy of it of its
// own, so one transform still serves several threads at once.
Transform separationTransform(cmsHPROFILE source, cmsUInt32Number format, cmsHPROFILE ink,
                              int intent, bool blackPointCompensation) {
    cmsUInt32Number flags = 0;
    if (blackPointCompensation) {
        flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
    }
    return Transform(
        cmsCreateTransform(source, format, ink, TYPE_CMYK_8, lcmsIntent(intent), flags));
}

Transform inkAppearanceTransform(cmsHPROFILE ink, cmsUInt32Number format) {
    const Profile display = srgbProfile();
    // The sheet's white is the screen's white: what the inks do to it is what the proof shows.
    return Transform(cmsCreateTransform(ink, TYPE_CMYK_8, display.get(), format,
                                        INTENT_RELATIVE_COLORIMETRIC, 0));
}

}  // namespace vesk::engine::imaging
