// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Everything a page job needs, as plain values: where the artwork sits on the page, the raster
// the printer takes and how the colour and white plates are made.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "imaging/page_inputs.h"
#include "output/stream/prn_format.h"

namespace vesk::engine::output {

// Millimetres to whole dots at a resolution, in 64 bits and held short of what would overflow,
// so a length checked against kMaxPageDots never wraps on the way.
inline std::int64_t dotCountOf(double mm, int dpi) {
    constexpr double kBound = 1e15;
    return std::llround(std::clamp(mm * dpi / 25.4, -kBound, kBound));
}

// Millimetres to whole dots at a resolution, for lengths within kMaxPageDots.
inline int dotsOf(double mm, int dpi) {
    return static_cast<int>(std::clamp<std::int64_t>(
        dotCountOf(mm, dpi), std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

enum class Dither { ordered, errorDiffusion };

using imaging::Placement;
using imaging::WhiteMode;

// The printer's raster: resolution, drop sizes, screening and channel slots with their inks.
struct Raster {
    int dpiX = 0;
    int dpiY = 0;
    int levels = 1;
    Dither dither = Dither::errorDiffusion;
    std::vector<std::string> channels;
    std::vector<std::string> mapping;
    // Picolitres per drop level, smallest first.
    std::vector<double> dropSizesPl;
};

using imaging::ColorSettings;
using imaging::WhiteSettings;

// The most dots a side the renderer composes a page of.
inline constexpr int kMaxPageDots = 200'000;

// Why the page, or the artwork placed on it, has more dots a side than a page may have at the
// raster's resolution; "" when neither has.
inline std::string placementReason(const Placement& place, const Raster& raster) {
    const auto over = [&](double widthMM, double heightMM) {
        const std::int64_t width = dotCountOf(widthMM, raster.dpiX);
        const std::int64_t height = dotCountOf(heightMM, raster.dpiY);
        if (width <= kMaxPageDots && height <= kMaxPageDots) {
            return std::string();
        }
        return std::to_string(width) + " × " + std::to_string(height) +
               " dots at this resolution, more than the " + std::to_string(kMaxPageDots) +
               " a side a page may have";
    };
    if (std::string why = over(place.pageWidthMM, place.pageHeightMM); !why.empty()) {
        return "The page is too large to print: " + why + ".";
    }
    if (std::string why = over(place.widthMM, place.heightMM); !why.empty()) {
        return "The artwork is too large to print: " + why + ".";
    }
    return {};
}

// A page as the printer takes it: the page's shared inputs and the printer's part.
struct PageJob : imaging::PageInputs {
    std::string name;
    std::string printer;
    std::filesystem::path artwork;
    Raster raster;
    // The plates in the order the printer lays them down.
    std::vector<prn::Plate> plates;
    int copies = 1;
};

using imaging::plateSettingsOf;

}  // namespace vesk::engine::output
