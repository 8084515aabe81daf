// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Artwork with alpha while it is scaled: the colour premultiplied by the alpha, so the colour of
// transparent pixels never bleeds into their neighbours, in 16-bit integers: R·A, G·A, B·A and
// A·255 hold an 8-bit pixel's products exactly, at half the memory of floats and in the
// library's integer resampling.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vips/vips.h>

namespace vesk::engine::imaging {

// Every sample of an opaque pixel's alpha band, and the largest product of the colour bands.
inline constexpr unsigned kPremultipliedOpaque = 255 * 255;

// The first four bands of 8-bit RGBA as four 16-bit bands, premultiplied. 0 on success, as
// libvips answers.
inline int premultiplyInShorts(VipsImage* in, VipsImage** out) {
    VipsImage* rgba = nullptr;
    VipsImage* alpha = nullptr;
    VipsImage* alphas = nullptr;
    VipsImage* factors = nullptr;
    // The alpha thrice and 255: multiplied by them, 8-bit samples give 16-bit products.
    if (in->Bands == 4) {
        rgba = VIPS_IMAGE(g_object_ref(in));
    }
    int failed = (rgba == nullptr && vips_extract_band(in, &rgba, 0, "n", 4, nullptr) != 0) ||
                 vips_extract_band(in, &alpha, 3, nullptr) != 0;
    if (failed == 0) {
        VipsImage* thrice[] = {alpha, alpha, alpha};
        failed = vips_bandjoin(thrice, &alphas, 3, nullptr) != 0 ||
                 vips_bandjoin_const1(alphas, &factors, 255.0, nullptr) != 0 ||
                 vips_multiply(rgba, factors, out, nullptr) != 0;
    }
    for (VipsImage* step : {rgba, alpha, alphas, factors}) {
        if (step != nullptr) {
            g_object_unref(step);
        }
    }
    return failed != 0 ? -1 : 0;
}

// 16-bit alpha of that form as an 8-bit alpha.
inline std::uint8_t alphaByte(unsigned alpha) {
    return static_cast<std::uint8_t>(std::min(255u, (alpha + 127) / 255));
}

// One premultiplied pixel, as resampling left it, back to straight 8-bit RGB and alpha.
inline void unpremultiply(const std::uint16_t* in, std::uint8_t* out) {
    const unsigned alpha = in[3];
    out[3] = alphaByte(alpha);
    if (alpha == kPremultipliedOpaque) {
        for (int band = 0; band < 3; ++band) {
            out[band] = static_cast<std::uint8_t>(std::min(255u, (in[band] + 127u) / 255u));
        }
        return;
    }
    const float scale = alpha == 0 ? 0.0f : 255.0f / static_cast<float>(alpha);
    for (int band = 0; band < 3; ++band) {
        out[band] = static_cast<std::uint8_t>(std::min(255.0f, in[band] * scale + 0.5f));
    }
}

}  // namespace vesk::engine::imaging
