// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "imaging/colour_management.h"

#include <cstdlib>
#include <cstring>
#include <lcms2_plugin.h>

namespace vesk::engine::imaging {

namespace {

// The largest block lcms2 needs for a profile the engine reads: its copy of the profile.
void* boundedMalloc(cmsContext, cmsUInt32Number size) {
    return size > kMaxProfileBytes ? nullptr : std::malloc(size);
}

void boundedFree(cmsContext, void* block) {
    std::free(block);
}

void* boundedRealloc(cmsContext, void* block, cmsUInt32Number size) {
    return size > kMaxProfileBytes ? nullptr : std::realloc(block, size);
}

}  // namespace

cmsContext colourContext() {
    static cmsPluginMemHandler bounded = {
        {cmsPluginMagicNumber, LCMS_VERSION, cmsPluginMemHandlerSig, nullptr},
        boundedMalloc,
        boundedFree,
        boundedRealloc,
        nullptr,
        nullptr,
        nullptr};
    // Never deleted: profiles and transforms of it live as long as the engine.
    static const cmsContext context = cmsCreateContext(&bounded, nullptr);
    return context;
}

Profile openProfile(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) {
        return nullptr;
    }
    return Profile(cmsOpenProfileFromMemTHR(colourContext(), bytes.data(),
                                            static_cast<cmsUInt32Number>(bytes.size())));
}

Profile srgbProfile() {
    return Profile(cmsCreate_sRGBProfileTHR(colourContext()));
}

int renderingIntentNamed(std::string_view name) {
    return name == "relative_colorimetric"   ? 1
           : name == "saturation"            ? 2
           : name == "absolute_colorimetric" ? 3
                                             : 0;
}

bool isInkSpace(std::uint32_t space) {
    return space == cmsSigCmykData || space == cmsSigCmyData;
}

namespace {

// Four bytes a pixel either way; a CMY profile's three inks with the K byte passed over.
cmsUInt32Number inkFormat(cmsHPROFILE ink) {
    return cmsGetColorSpace(ink) == cmsSigCmyData
               ? (COLORSPACE_SH(PT_CMY) | CHANNELS_SH(3) | BYTES_SH(1) | EXTRA_SH(1))
               : TYPE_CMYK_8;
}

}  // namespace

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
    return Transform(cmsCreateTransformTHR(colourContext(), source, format, ink, inkFormat(ink),
                                           lcmsIntent(intent), flags));
}

namespace {

constexpr int kMemoBits = 16;  // 64 K colours, 512 KiB: within a core's own cache
constexpr std::uint32_t kMet = 1u << 24;

std::uint32_t memoSlot(std::uint32_t colour) {
    return (colour * 2654435761u) >> (32 - kMemoBits);
}

std::uint32_t colourAt(const std::uint8_t* rgb) {
    return rgb[0] | static_cast<std::uint32_t>(rgb[1]) << 8 |
           static_cast<std::uint32_t>(rgb[2]) << 16 | kMet;
}

}  // namespace

SeparationMemo::SeparationMemo(cmsHTRANSFORM transform)
    : _transform(transform), _entries(1u << kMemoBits) {}

void SeparationMemo::convert(const std::uint8_t* rgb, std::size_t stride, std::uint8_t* cmyk,
                             std::size_t count) {
    if (_missed.size() < count * 3 + 3) {
        _missed.resize(count * 3 + 3);
        _missedAmounts.resize(count * 4);
        _missedAt.resize(count + 1);
    }
    // Without a branch: every pixel takes what its slot holds and is listed as missed, and the
    // list only grows past the pixels whose colour the slot held.
    std::size_t missed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* pixel = rgb + i * stride;
        const std::uint32_t colour = colourAt(pixel);
        const Entry& entry = _entries[memoSlot(colour)];
        std::memcpy(cmyk + i * 4, &entry.amounts, 4);
        std::memcpy(&_missed[missed * 3], pixel, 3);
        _missedAt[missed] = static_cast<std::uint32_t>(i);
        missed += entry.colour != colour ? 1 : 0;
    }
    if (missed == 0) {
        return;
    }
    cmsDoTransform(_transform, _missed.data(), _missedAmounts.data(),
                   static_cast<cmsUInt32Number>(missed));
    for (std::size_t m = 0; m < missed; ++m) {
        const std::uint32_t colour = colourAt(&_missed[m * 3]);
        Entry& entry = _entries[memoSlot(colour)];
        std::memcpy(cmyk + std::size_t{_missedAt[m]} * 4, &_missedAmounts[m * 4], 4);
        std::memcpy(&entry.amounts, &_missedAmounts[m * 4], 4);
        entry.colour = colour;
    }
}

Transform inkAppearanceTransform(cmsHPROFILE ink, cmsUInt32Number format) {
    const Profile display = srgbProfile();
    // The sheet's white is the screen's white: what the inks do to it is what the proof shows.
    return Transform(cmsCreateTransformTHR(colourContext(), ink, inkFormat(ink), display.get(),
                                           format, INTENT_RELATIVE_COLORIMETRIC, 0));
}

}  // namespace vesk::engine::imaging
