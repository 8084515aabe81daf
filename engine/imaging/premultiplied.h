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

// One 8-bit RGBA pixel premultiplied.
inline void premultiply(const std::uint8_t* in, std::uint16_t* out) {
    const unsigned alpha = in[3];
    for (int band = 0; band < 3; ++band) {
        out[band] = static_cast<std::uint16_t>(in[band] * alpha);
    }
    out[3] = static_cast<std::uint16_t>(alpha * 255);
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

namespace premultiplying {

// Fills a region of the image made from `in` (the sequence's region on it) pixel by pixel.
template <typename From, typename To, void (*Pixel)(const From*, To*)>
int fill(VipsRegion* out, void* sequence, void*, void*, gboolean*) {
    auto* in = static_cast<VipsRegion*>(sequence);
    const VipsRect& area = out->valid;
    if (vips_region_prepare(in, &area) != 0) {
        return -1;
    }
    const int bands = in->im->Bands;
    for (int y = area.top; y < VIPS_RECT_BOTTOM(&area); ++y) {
        const auto* from = reinterpret_cast<const From*>(VIPS_REGION_ADDR(in, area.left, y));
        auto* to = reinterpret_cast<To*>(VIPS_REGION_ADDR(out, area.left, y));
        for (int x = 0; x < area.width; ++x, from += bands, to += 4) {
            Pixel(from, to);
        }
    }
    return 0;
}

// A step of the pipeline that makes four bands of `format` from the first four of `in`, which
// must be of `from`. 0 on success, as libvips answers.
template <typename From, typename To, void (*Pixel)(const From*, To*)>
int step(VipsImage* in, VipsImage** out, VipsBandFormat from, VipsBandFormat format) {
    if (in->BandFmt != from || in->Bands < 4) {
        vips_error("premultiplied", "%s", "not four bands of the format asked for");
        return -1;
    }
    VipsImage* image = vips_image_new();
    if (vips_image_pipelinev(image, VIPS_DEMAND_STYLE_THINSTRIP, in, nullptr) != 0) {
        g_object_unref(image);
        return -1;
    }
    image->Bands = 4;
    image->BandFmt = format;
    // The image reads `in` for as long as it lives.
    g_object_ref(in);
    vips_object_local(image, in);
    if (vips_image_generate(image, vips_start_one, fill<From, To, Pixel>, vips_stop_one, in,
                            nullptr) != 0) {
        g_object_unref(image);
        return -1;
    }
    *out = image;
    return 0;
}

}  // namespace premultiplying

// The first four bands of 8-bit RGBA as four 16-bit bands, premultiplied, in one step of the
// pipeline; and such bands back to straight 8-bit RGBA. 0 on success, as libvips answers.
inline int premultiplyInShorts(VipsImage* in, VipsImage** out) {
    return premultiplying::step<std::uint8_t, std::uint16_t, premultiply>(
        in, out, VIPS_FORMAT_UCHAR, VIPS_FORMAT_USHORT);
}
inline int unpremultiplyToBytes(VipsImage* in, VipsImage** out) {
    return premultiplying::step<std::uint16_t, std::uint8_t, unpremultiply>(
        in, out, VIPS_FORMAT_USHORT, VIPS_FORMAT_UCHAR);
}

}  // namespace vesk::engine::imaging
