// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "imaging/plate_rules.h"

#include <algorithm>
#include <cmath>

#include "abi/rip_setting_choices.h"

namespace vesk::engine::imaging {

WhiteMode whiteModeNamed(std::string_view name) {
    return name == rip_choice::kFillAll            ? WhiteMode::fillAll
           : name == rip_choice::kGradientNegative ? WhiteMode::gradientNegative
           : name == rip_choice::kGradientPositive ? WhiteMode::gradientPositive
                                                   : WhiteMode::anyColoredPixel;
}

PlateRules::PlateRules(const PlateSettings& settings) : _settings(settings) {
    const Tone& t = settings.tone;
    // A gamma of zero or below has no usable reciprocal, so it counts as 1.
    const double gamma = t.gamma > 0.0 ? t.gamma : 1.0;
    // Saturation mixes channels and cannot go into the table, so it is tested here; one table
    // entry that moves also clears the flag.
    _toneIdentity = t.saturation == 1.0;
    for (int v = 0; v < 256; ++v) {
        double x = v / 255.0 * t.brightness;
        // Clamped before the power, since a negative base with a fractional exponent gives NaN.
        // Value 100 at brightness 1.2, contrast 1.5 and gamma 2 goes 0.471, 0.456, 0.675 and is
        // stored as 172.
        x = std::clamp((x - 0.5) * t.contrast + 0.5, 0.0, 1.0);
        x = std::pow(x, 1.0 / gamma);
        _toneTable[static_cast<std::size_t>(v)] = clampToByte(x * 255.0);
        _toneIdentity = _toneIdentity && _toneTable[static_cast<std::size_t>(v)] == v;
    }
    const InkDensities& d = settings.inks;
    const double own[4] = {d.cyan, d.magenta, d.yellow, d.black};
    for (std::size_t ink = 0; ink < 4; ++ink) {
        for (int v = 0; v < 256; ++v) {
            // Densities multiply, and the product stops at 255: amount 200 at 1.5 and 0.8 gives
            // 240.
            _inks[ink][static_cast<std::size_t>(v)] = clampToByte(v * d.color * own[ink]);
            _inksFull = _inksFull && _inks[ink][static_cast<std::size_t>(v)] == v;
        }
    }
    // Unlike the inks, white can only be thinned, never raised.
    const double white = std::clamp(settings.whiteDensity, 0.0, 1.0);
    for (int v = 0; v < 256; ++v) {
        _white[static_cast<std::size_t>(v)] = clampToByte(v * white);
        _whiteFull = _whiteFull && _white[static_cast<std::size_t>(v)] == v;
    }
}

void PlateRules::tone(std::uint8_t* rgb) const {
    for (int c = 0; c < 3; ++c) {
        rgb[c] = _toneTable[rgb[c]];
    }
    const double s = _settings.tone.saturation;
    if (s != 1.0) {
        // Taken once before the loop overwrites the channels; at saturation 0 all three become
        // this value.
        const double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
        for (int c = 0; c < 3; ++c) {
            rgb[c] = clampToByte(y + (rgb[c] - y) * s);
        }
    }
}

}  // namespace vesk::engine::imaging
