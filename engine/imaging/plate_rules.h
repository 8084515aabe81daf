// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// What turns an artwork pixel into ink: the tone corrections, the background removal, the white
// mode, the ink and white densities. The print and the soft proof both make their plates
// through these, so the proof shows what the film gets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vesk::engine::imaging {

enum class WhiteMode { fillAll, anyColoredPixel, gradientNegative, gradientPositive };

// "FillAll", "GradientNegative", "GradientPositive"; anything else is AnyColoredPixel.
WhiteMode whiteModeNamed(std::string_view name);

struct Tone {
    double brightness = 1.0;
    double contrast = 1.0;
    double saturation = 1.0;
    double gamma = 1.0;
};

// The colour density scales every ink, each ink's own density its share.
struct InkDensities {
    double color = 1.0;
    double cyan = 1.0;
    double magenta = 1.0;
    double yellow = 1.0;
    double black = 1.0;
};

// The tone and the ink densities of whatever names them as the print settings and the ink
// calibrations do (brightness … gamma, colorDensity … blackDensity): taken over once where a
// print or a proof job is made.
template <typename Source>
Tone toneOf(const Source& source) {
    return Tone{source.brightness, source.contrast, source.saturation, source.gamma};
}
template <typename Source>
InkDensities inkDensitiesOf(const Source& source) {
    return InkDensities{source.colorDensity, source.cyanDensity, source.magentaDensity,
                        source.yellowDensity, source.blackDensity};
}

struct PlateSettings {
    Tone tone;
    InkDensities inks;
    WhiteMode whiteMode = WhiteMode::anyColoredPixel;
    double whiteDensity = 1.0;
    // Pixels at least this light in red, green and blue (after the tone) get no ink at all.
    bool removeBackground = false;
    int backgroundThreshold = 255;
};

// The luma of 8-bit sRGB samples, 0..255.
inline int luma(const std::uint8_t* rgb) {
    return (rgb[0] * 54 + rgb[1] * 183 + rgb[2] * 19) >> 8;
}

inline std::uint8_t clampToByte(double value) {
    return static_cast<std::uint8_t>(value <= 0.0 ? 0 : value >= 255.0 ? 255 : value + 0.5);
}

class PlateRules {
public:
    explicit PlateRules(const PlateSettings& settings);

    const PlateSettings& settings() const { return _settings; }

    // One pixel of artwork, straight (not premultiplied) 8-bit sRGB with its coverage and its
    // footprint (where the artwork image lies, transparent parts included). Tones `rgb` in place,
    // clears `alpha` for background, and answers the white amount before choke and density.
    std::uint8_t pixel(std::uint8_t* rgb, std::uint8_t& alpha, std::uint8_t footprint) const {
        if (!_toneIdentity) {
            tone(rgb);
        }
        if (_settings.removeBackground && rgb[0] >= _settings.backgroundThreshold &&
            rgb[1] >= _settings.backgroundThreshold && rgb[2] >= _settings.backgroundThreshold) {
            alpha = 0;
        }
        switch (_settings.whiteMode) {
            case WhiteMode::fillAll:
                return footprint;
            case WhiteMode::anyColoredPixel:
                return alpha;
            case WhiteMode::gradientPositive:
                return static_cast<std::uint8_t>(alpha * luma(rgb) / 255);
            case WhiteMode::gradientNegative:
                return static_cast<std::uint8_t>(alpha * (255 - luma(rgb)) / 255);
        }
        return alpha;
    }

    // The tone corrections alone: brightness scales, contrast pivots on the middle, gamma bends
    // (above 1 lightens), per channel through one table; saturation then moves each channel
    // from the pixel's luma.
    void tone(std::uint8_t* rgb) const;
    bool toneIsIdentity() const { return _toneIdentity; }

    // One ink's amount (C, M, Y, K: 0..3) after the densities.
    std::uint8_t ink(std::size_t ink, std::uint8_t amount) const { return _inks[ink][amount]; }
    bool inksAreFull() const { return _inksFull; }
    // The choked white amount after the white density.
    std::uint8_t white(std::uint8_t amount) const { return _white[amount]; }
    bool whiteIsFull() const { return _whiteFull; }

private:
    PlateSettings _settings;
    std::array<std::uint8_t, 256> _toneTable{};
    bool _toneIdentity = true;
    std::array<std::array<std::uint8_t, 256>, 4> _inks{};
    bool _inksFull = true;
    std::array<std::uint8_t, 256> _white{};
    bool _whiteFull = true;
};

}  // namespace vesk::engine::imaging
