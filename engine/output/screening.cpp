// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "output/screening.h"

#include <algorithm>
#include <array>

namespace vesk::engine::output {

namespace {

constexpr int kBayerSide = 16;
constexpr std::int32_t kStep = 255 * 16;  // one drop level, in sixteenths of an amount

// The 16 × 16 Bayer matrix, thresholds 0..255.
std::array<std::uint8_t, kBayerSide * kBayerSide> bayer() {
    std::array<std::uint8_t, kBayerSide * kBayerSide> matrix{};
    for (int y = 0; y < kBayerSide; ++y) {
        for (int x = 0; x < kBayerSide; ++x) {
            int value = 0;
            for (int bit = 0; bit < 4; ++bit) {
                const int xb = (x >> bit) & 1;
                const int yb = (y >> bit) & 1;
                value |= ((xb ^ yb) << (2 * (3 - bit) + 1)) | (yb << (2 * (3 - bit)));
            }
            matrix[y * kBayerSide + x] = static_cast<std::uint8_t>(value);
        }
    }
    return matrix;
}

const std::array<std::uint8_t, kBayerSide* kBayerSide> kBayer = bayer();

}  // namespace

Screener::Screener(Dither dither, int levels, int width)
    : _dither(dither)
    , _levels(std::max(levels, 1))
    , _error(dither == Dither::errorDiffusion ? static_cast<std::size_t>(width) + 2 : 0)
    , _next(_error.size()) {}

void Screener::screen(int y, std::span<const std::uint8_t> amounts, std::span<std::uint8_t> dots) {
    if (_dither == Dither::ordered) {
        ordered(y, amounts, dots);
    } else {
        diffuse(y, amounts, dots);
    }
}

void Screener::ordered(int y, std::span<const std::uint8_t> amounts,
                       std::span<std::uint8_t> dots) const {
    const std::uint8_t* row = &kBayer[static_cast<std::size_t>(y % kBayerSide) * kBayerSide];
    for (std::size_t x = 0; x < amounts.size(); ++x) {
        const int scaled = amounts[x] * _levels;
        const int level = scaled / 255;
        const int rest = scaled % 255;
        dots[x] =
            static_cast<std::uint8_t>(level + (rest * 256 > row[x % kBayerSide] * 255 ? 1 : 0));
    }
}

// Floyd–Steinberg over several drop levels, the direction alternating from row to row.
void Screener::diffuse(int y, std::span<const std::uint8_t> amounts, std::span<std::uint8_t> dots) {
    const bool blank =
        std::all_of(amounts.begin(), amounts.end(), [](std::uint8_t a) { return !a; });
    if (blank && _errorClear) {
        std::fill(dots.begin(), dots.end(), 0);
        return;
    }
    const auto width = static_cast<std::ptrdiff_t>(amounts.size());
    const bool forward = y % 2 == 0;
    const std::ptrdiff_t step = forward ? 1 : -1;
    std::fill(_next.begin(), _next.end(), 0);
    std::int32_t* error = _error.data() + 1;
    std::int32_t* next = _next.data() + 1;
    for (std::ptrdiff_t i = 0; i < width; ++i) {
        const std::ptrdiff_t x = forward ? i : width - 1 - i;
        const std::int32_t value = amounts[static_cast<std::size_t>(x)] * _levels * 16 + error[x];
        const std::int32_t level = std::clamp((value + kStep / 2) / kStep, 0, _levels);
        dots[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(level);
        const std::int32_t rest = value - level * kStep;
        error[x + step] += rest * 7 / 16;
        next[x - step] += rest * 3 / 16;
        next[x] += rest * 5 / 16;
        next[x + step] += rest / 16;
    }
    // The margins only catch what falls off the page.
    _next.front() = 0;
    _next.back() = 0;
    std::swap(_error, _next);
    _errorClear = std::all_of(_error.begin(), _error.end(), [](std::int32_t e) { return !e; });
}

}  // namespace vesk::engine::output
