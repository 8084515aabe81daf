// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "output/screening.h"

#include <algorithm>
#include <array>

#include "imaging/sample_rows.h"

namespace vesk::engine::output {

namespace {

constexpr std::size_t kBayerSide = 16;
constexpr std::int32_t kStep = 255 * 16;  // one drop level, in sixteenths of an amount

// The 16 × 16 Bayer matrix, thresholds 0..255.
std::array<std::uint8_t, kBayerSide * kBayerSide> bayer() {
    std::array<std::uint8_t, kBayerSide * kBayerSide> matrix{};
    for (std::size_t y = 0; y < kBayerSide; ++y) {
        for (std::size_t x = 0; x < kBayerSide; ++x) {
            int value = 0;
            for (int bit = 0; bit < 4; ++bit) {
                const int xb = static_cast<int>((x >> bit) & 1);
                const int yb = static_cast<int>((y >> bit) & 1);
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

bool Screener::screen(int y, std::span<const std::uint8_t> amounts, std::span<std::uint8_t> dots) {
    // No ink prints no drop, unless error diffusion still carries error into the row.
    if (!imaging::anySet(amounts.data(), amounts.size()) &&
        (_dither == Dither::ordered || errorClear())) {
        std::fill(dots.begin(), dots.end(), 0);
        return true;
    }
    if (_dither == Dither::ordered) {
        ordered(y, amounts, dots);
    } else {
        diffuse(y, amounts, dots);
    }
    return false;
}

bool Screener::errorClear() {
    _errorClear =
        _errorClear || !imaging::anySet(_error.data(), _error.size() * sizeof(std::int32_t));
    return _errorClear;
}

void Screener::ordered(int y, std::span<const std::uint8_t> amounts,
                       std::span<std::uint8_t> dots) const {
    const std::uint8_t* row = &kBayer[(static_cast<std::size_t>(y) % kBayerSide) * kBayerSide];
    for (std::size_t x = 0; x < amounts.size(); ++x) {
        const int scaled = amounts[x] * _levels;
        const int level = scaled / 255;
        const int rest = scaled % 255;
        dots[x] =
            static_cast<std::uint8_t>(level + (rest * 256 > row[x % kBayerSide] * 255 ? 1 : 0));
    }
}

namespace {

// The drop level nearest to a value, in sixteenths of an amount times the levels.
std::int32_t nearestLevel(std::int32_t value, int levels) {
    const std::int32_t level = (value + kStep / 2) / kStep;
    return level < 0 ? 0 : level > levels ? levels : level;
}

// One row of Floyd–Steinberg over several drop levels, in the given direction. The error for
// the next dot and for the three dots below travels in registers; a dot below is written once
// nothing more comes to it, which sets every dot of `next` but the margin ahead.
template <int Step, int Levels>
void diffuseRow(const std::uint8_t* amounts, std::uint8_t* dots, std::ptrdiff_t width, int levels,
                const std::int32_t* error, std::int32_t* next) {
    const std::int32_t scale = levels * 16;
    std::ptrdiff_t x = Step > 0 ? 0 : width - 1;
    std::int32_t ahead = 0;   // 7/16 of the last dot's rest, for this dot
    std::int32_t behind = 0;  // sixteenths gathered for the dot below the last one
    std::int32_t below = 0;   // and for the dot below this one
    for (std::ptrdiff_t i = 0; i < width; ++i, x += Step) {
        const std::int32_t value = amounts[x] * scale + error[x] + ahead;
        std::int32_t level = 0;
        std::int32_t rest = 0;
        if constexpr (Levels > 0) {
            // With a known number of levels, each threshold passed gives one; its sign bit says
            // so without a branch to mispredict, and the next dot's share is taken from the
            // value straight away rather than after the rest: each dot waits on the last.
            std::int32_t taken = 0;  // seven sixteenths of the levels given, times 16
            for (int k = 0; k < Levels; ++k) {
                const std::int32_t passed = (kStep / 2 + k * kStep - 1 - value) >> 31;
                level -= passed;
                taken += passed & (kStep * 7);
            }
            rest = value - level * kStep;
            ahead = (value * 7 - taken) >> 4;
        } else {
            level = nearestLevel(value, levels);
            rest = value - level * kStep;
            ahead = (rest * 7) >> 4;
        }
        dots[x] = static_cast<std::uint8_t>(level);
        next[x - Step] = (behind + rest * 3) >> 4;
        behind = below + rest * 5;
        below = rest;
    }
    next[x - Step] = behind >> 4;
}

template <int Step>
void diffuseRow(const std::uint8_t* amounts, std::uint8_t* dots, std::ptrdiff_t width, int levels,
                const std::int32_t* error, std::int32_t* next) {
    switch (levels) {
        case 1:
            return diffuseRow<Step, 1>(amounts, dots, width, levels, error, next);
        case 2:
            return diffuseRow<Step, 2>(amounts, dots, width, levels, error, next);
        case 3:
            return diffuseRow<Step, 3>(amounts, dots, width, levels, error, next);
        default:
            return diffuseRow<Step, 0>(amounts, dots, width, levels, error, next);
    }
}
}  // namespace

// The direction alternates from row to row, so no drift builds up to one side.
void Screener::diffuse(int y, std::span<const std::uint8_t> amounts, std::span<std::uint8_t> dots) {
    const auto width = static_cast<std::ptrdiff_t>(amounts.size());
    std::int32_t* error = _error.data() + 1;
    std::int32_t* next = _next.data() + 1;
    if (y % 2 == 0) {
        diffuseRow<1>(amounts.data(), dots.data(), width, _levels, error, next);
    } else {
        diffuseRow<-1>(amounts.data(), dots.data(), width, _levels, error, next);
    }
    // The margins only catch what falls off the page.
    _next.front() = 0;
    _next.back() = 0;
    std::swap(_error, _next);
    _errorClear = false;  // not known until a blank row asks
}

}  // namespace vesk::engine::output
