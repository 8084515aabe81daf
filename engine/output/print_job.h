// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Everything a page job needs, as plain values: where the artwork sits on the page, the raster
// the printer takes and how the colour and white plates are made.
#pragma once

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/plate_rules.h"
#include "output/prn_format.h"

namespace vesk::engine::output {

// Millimetres to whole dots at a resolution.
inline int dotsOf(double mm, int dpi) {
    return static_cast<int>(std::lround(mm * dpi / 25.4));
}

enum class Dither { ordered, errorDiffusion };

using imaging::WhiteMode;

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

// The printer's raster: resolution, drop sizes, screening and channel slots with their inks.
struct Raster {
    int dpiX = 0;
    int dpiY = 0;
    int levels = 1;
    Dither dither = Dither::errorDiffusion;
    std::vector<std::string> channels;
    std::vector<std::string> mapping;
};

// The colour plate: the ink's ICC output profile and its calibration.
struct ColorSettings {
    std::filesystem::path iccProfile;
    // 0 perceptual, 1 relative colorimetric, 2 saturation, 3 absolute colorimetric.
    int intent = 0;
    bool blackPointCompensation = true;
    double colorDensity = 1;
    double cyanDensity = 1;
    double magentaDensity = 1;
    double yellowDensity = 1;
    double blackDensity = 1;
    double brightness = 1;
    double contrast = 1;
    double saturation = 1;
    double gamma = 1;
};

struct WhiteSettings {
    WhiteMode mode = WhiteMode::anyColoredPixel;
    double chokeMM = 0;
    double density = 1;
};

struct PageJob {
    std::string name;
    std::string printer;
    std::filesystem::path artwork;
    Placement placement;
    Raster raster;
    ColorSettings color;
    WhiteSettings white;
    // Pixels at least this light in red, green and blue count as background: no ink at all.
    bool removeWhiteBackground = false;
    int whiteBackgroundThreshold = 255;
    // The plates in the order the printer lays them down.
    std::vector<prn::Plate> plates;
    int copies = 1;
};

// What the shared plate rules read of a job.
inline imaging::PlateSettings plateSettingsOf(const PageJob& job) {
    const ColorSettings& c = job.color;
    return imaging::PlateSettings{
        {c.brightness, c.contrast, c.saturation, c.gamma},
        {c.colorDensity, c.cyanDensity, c.magentaDensity, c.yellowDensity, c.blackDensity},
        job.white.mode,
        job.white.density,
        job.removeWhiteBackground,
        job.whiteBackgroundThreshold};
}

}  // namespace vesk::engine::output
