// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// What every job made of one page shares, the print and the soft proof alike: where the artwork
// sits and how often it repeats, how the colour plate is separated and how the white plate is
// made. One builder fills it; the jobs embed it, so neither can read a setting of its own.
#pragma once

#include <filesystem>

#include "imaging/decode_budget.h"
#include "imaging/plate_rules.h"

namespace vesk::engine::imaging {

// The artwork's cells on the page, in millimetres, as laid out unmirrored; the rotation turns
// each cell clockwise and the mirror then reflects the whole page about its vertical centre line.
struct Placement {
    double pageWidthMM = 0;
    double pageHeightMM = 0;
    double xMM = 0;
    double yMM = 0;
    double widthMM = 0;
    double heightMM = 0;
    int rotationDegrees = 0;
    bool mirror = false;
    int columns = 1;
    int rows = 1;
    double spacingMM = 0;
};

// The colour plate: the ink's ICC output profile and its calibration.
struct ColorSettings {
    std::filesystem::path iccProfile;
    // 0 perceptual, 1 relative colorimetric, 2 saturation, 3 absolute colorimetric.
    int intent = 0;
    bool blackPointCompensation = true;
    Tone tone;
    InkDensities inks;
};

struct WhiteSettings {
    WhiteMode mode = WhiteMode::anyColoredPixel;
    double chokeMM = 0;
    double density = 1;
};

struct PageInputs {
    Placement placement;
    ColorSettings color;
    WhiteSettings white;
    // Pixels at least this light in red, green and blue count as background: no ink at all.
    bool removeWhiteBackground = false;
    int whiteBackgroundThreshold = 255;
    // Which plates the page prints.
    bool printsColor = true;
    bool printsWhite = true;
    // The most pixels the artwork's decoder may take in one call (see ProjectLimits).
    std::uint64_t wholeDecodePixels = kWholeDecodePixels;
};

// What the shared plate rules read of a page.
inline PlateSettings plateSettingsOf(const PageInputs& page) {
    const ColorSettings& c = page.color;
    return PlateSettings{c.tone,
                         c.inks,
                         page.white.mode,
                         page.white.density,
                         page.removeWhiteBackground,
                         page.whiteBackgroundThreshold};
}

}  // namespace vesk::engine::imaging
