// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The engine's one wrapper over lcms2: owning handles, the rendering intents and the two
// transforms the plates are made with, so the soft proof separates exactly as the print does.
#pragma once

#include <cstdint>
#include <lcms2.h>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace vesk::engine::imaging {

struct ProfileClose {
    void operator()(void* profile) const noexcept { cmsCloseProfile(profile); }
};
using Profile = std::unique_ptr<void, ProfileClose>;

struct TransformDelete {
    void operator()(void* transform) const noexcept { cmsDeleteTransform(transform); }
};
using Transform = std::unique_ptr<void, TransformDelete>;

// Real output profiles stay far below this; a larger file is read as none.
inline constexpr std::uintmax_t kMaxProfileBytes = 64u << 20;

// The colour engine's context for every profile and transform of the engine. Its allocator
// refuses any single block larger than a profile may be: lcms2 sizes a table by what the
// profile declares before it reads whether the bytes are there, so a few hundred bytes could
// otherwise ask for hundreds of megabytes. A refused block fails the profile or the transform.
cmsContext colourContext();

// Null for bytes that are no profile.
Profile openProfile(std::span<const std::uint8_t> bytes);
Profile srgbProfile();

// 0 perceptual, 1 relative colorimetric, 2 saturation, 3 absolute colorimetric, from the name
// the settings keep; anything else is perceptual.
int renderingIntentNamed(std::string_view name);
cmsUInt32Number lcmsIntent(int intent);

// Whether an ink profile of this colour space can separate: CMYK, or CMY (no black ink).
// An integer: a profile's field may hold a value outside the enumeration.
bool isInkSpace(std::uint32_t space);

// Artwork samples (`format`, RGB or CMYK, extra bands passed over) into the ink's amounts as
// C, M, Y and K bytes. A CMY profile writes no K: the fourth byte of each pixel is left as it
// was, so the caller hands in zeroed memory. Null when the profiles cannot be joined.
Transform separationTransform(cmsHPROFILE source, cmsUInt32Number format, cmsHPROFILE ink,
                              int intent, bool blackPointCompensation);
// A separation transform from 8-bit RGB to packed 8-bit CMYK that remembers the amounts of the
// colours it met last: artwork scaled up to a printer's dots meets most of its colours again
// within a few dots or rows, and a colour met again costs a look-up in place of the colour
// engine. Gives exactly what the transform gives. One for each thread.
class SeparationMemo {
public:
    explicit SeparationMemo(cmsHTRANSFORM transform);
    // `count` pixels `stride` bytes apart, each red, green and blue first, so a row of pixels
    // with more channels is read where it lies.
    void convert(const std::uint8_t* rgb, std::size_t stride, std::uint8_t* cmyk,
                 std::size_t count);

private:
    struct Entry {
        std::uint32_t colour = 0;   // with kMet set, or 0 for none yet
        std::uint32_t amounts = 0;  // its CMYK bytes
    };

    cmsHTRANSFORM _transform;
    std::vector<Entry> _entries;  // a colour's amounts beside it: one cache line a look-up
    // The pixels not remembered, converted together.
    std::vector<std::uint8_t> _missed;
    std::vector<std::uint8_t> _missedAmounts;
    std::vector<std::uint32_t> _missedAt;
};

// The ink's amounts (C, M, Y and K bytes; K unread for a CMY profile) back to sRGB (`format`
// with or without alpha), as they look on the sheet; null when the profile cannot be read back.
Transform inkAppearanceTransform(cmsHPROFILE ink, cmsUInt32Number format);

}  // namespace vesk::engine::imaging
