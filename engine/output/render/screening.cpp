// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "output/render/screening.h"

#include <algorithm>
#include <array>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "imaging/sample_rows.h"

namespace vesk::engine::output {

namespace {

constexpr std::size_t kBayerSide = 16;
constexpr std::int32_t kStep = 255 * 16;  // one drop level, in sixteenths of an amount
// The most error that can give no drop on rows without ink (see dryPlanes).
constexpr std::int32_t kDry = (kStep / 2 * 9 - 1) / 16;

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

Screener::Screener(Dither dither, int levels, int width, std::size_t planes)
    : _dither(dither)
    , _levels(std::max(levels, 1))
    , _width(width)
    , _planes(std::clamp<std::size_t>(planes, 1, kMaxPlanes))
    , _lanes(_planes == 1 ? 1 : kMaxPlanes)
    , _error(dither == Dither::errorDiffusion ? (static_cast<std::size_t>(width) + 2) * _lanes : 0)
    , _next(_error.size())
    , _together(_lanes > 1 ? static_cast<std::size_t>(width) * _lanes : 0)
    , _togetherDots(_together.size())
    , _dry((1u << _planes) - 1)
    , _clear(true)
    , _none(_error.empty() ? 0 : static_cast<std::size_t>(width), 0)
    , _spill(_none.size()) {}

bool Screener::screen(int y, std::span<const std::uint8_t> amounts, std::span<std::uint8_t> dots) {
    const std::uint8_t* in = amounts.data();
    std::uint8_t* out = dots.data();
    return (screen(y, std::span(&in, 1), std::span(&out, 1)) & 1) != 0;
}

unsigned Screener::screen(int y, std::span<const std::uint8_t* const> amounts,
                          std::span<std::uint8_t* const> dots) {
    const auto width = static_cast<std::size_t>(_width);
    const unsigned all = (1u << _planes) - 1;
    unsigned inked = 0;
    for (std::size_t p = 0; p < _planes; ++p) {
        if (imaging::anySet(amounts[p], width)) {
            inked |= 1u << p;
        }
    }
    // No ink prints no drop, unless error diffusion still carries error into the row that can
    // add up to one.
    if (_dither == Dither::errorDiffusion && (inked | _dry) != all) {
        _dry |= dryPlanes();
    }
    const unsigned blank = all & ~inked & (_dither == Dither::ordered ? all : _dry);
    for (std::size_t p = 0; p < _planes; ++p) {
        if ((blank >> p & 1) != 0) {
            std::fill(dots[p], dots[p] + width, 0);
        } else if (_dither == Dither::ordered) {
            ordered(y, amounts[p], dots[p]);
        }
    }
    if (_dither == Dither::ordered) {
        return blank;
    }
    if (blank == all) {
        wait(y);
        return blank;
    }
    if (!_waiting.empty()) {
        const std::vector<const std::uint8_t*> none(_planes, _none.data());
        const std::vector<std::uint8_t*> spill(_planes, _spill.data());
        for (const int row : _waiting) {
            diffuse(row, none, spill);
        }
        _waiting.clear();
    }
    // A plane without ink or error that could give a drop gets none and keeps it so, side by
    // side with the others as alone.
    diffuse(y, amounts, dots);
    _clear = false;
    _dry = blank;  // the others are not known until a row without ink asks
    return blank;
}

bool Screener::passOver(int firstRow, int rows) {
    if (_dither == Dither::ordered) {
        return true;
    }
    const unsigned all = (1u << _planes) - 1;
    if (_dry != all) {
        _dry |= dryPlanes();
        if (_dry != all) {
            return false;
        }
    }
    for (int r = 0; r < rows; ++r) {
        wait(firstRow + r);
    }
    return true;
}

// The error still moves on from row to row, but only a row with ink again can tell: the rows
// wait for one, and the bare rows at the foot of a page never cost their diffusion. Rows with
// no error at all hand on none.
void Screener::wait(int y) {
    _clear = _clear || (_waiting.empty() &&
                        !imaging::anySet(_error.data(), _error.size() * sizeof(std::int32_t)));
    if (!_clear) {
        _waiting.push_back(y);
    }
}

// Without ink, error of at most M gives a dot at most M and 7/16 of what the dot before it
// got, so at most 16/9 M, which is short of half a level while M is at most kDry; and it
// hands on at most 9/16 of that, M again.
unsigned Screener::dryPlanes() const {
    unsigned dry = 0;
    for (std::size_t p = 0; p < _planes; ++p) {
        std::int32_t most = 0;
        for (std::size_t i = p; i < _error.size(); i += _lanes) {
            most = std::max(most, _error[i]);
        }
        dry |= most <= kDry ? 1u << p : 0;
    }
    return dry;
}

void Screener::ordered(int y, const std::uint8_t* amounts, std::uint8_t* dots) const {
    const std::uint8_t* row = &kBayer[(static_cast<std::size_t>(y) % kBayerSide) * kBayerSide];
    for (std::size_t x = 0; x < static_cast<std::size_t>(_width); ++x) {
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

// The dots of one plane, one value a dot.
struct OnePlane {
    using Value = std::int32_t;
    static constexpr std::size_t kLanes = 1;

    const std::uint8_t* amounts;
    std::uint8_t* dots;

    Value amount(std::ptrdiff_t x) const { return amounts[x]; }
    void put(std::ptrdiff_t x, Value level) const { dots[x] = static_cast<std::uint8_t>(level); }
    static Value nearest(Value value, int levels) { return nearestLevel(value, levels); }
};

using Block = std::uint8_t __attribute__((vector_size(16)));

Block loadBlock(const std::uint8_t* at) {
    Block block;
    std::memcpy(&block, at, sizeof block);
    return block;
}

// Blocks 0 and 2 and blocks 1 and 3 with their bytes taken in turn, the low halves, then the
// high ones. Four blocks are 64 bytes, byte i of block b the 16 b + i-th: each round moves
// which block a byte is in to its lowest bits, so the four bytes of a dot in four rows of
// bytes come together in two rounds, and part again in four.
void interleave(std::array<Block, 4>& v) {
    const auto low = [](Block a, Block b) {
        return __builtin_shufflevector(a, b, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7,
                                       23);
    };
    const auto high = [](Block a, Block b) {
        return __builtin_shufflevector(a, b, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30,
                                       15, 31);
    };
    v = {low(v[0], v[2]), high(v[0], v[2]), low(v[1], v[3]), high(v[1], v[3])};
}

// Four rows of bytes woven into one, the four bytes of a dot together.
void weave(const std::array<const std::uint8_t*, 4>& rows, std::size_t width, std::uint8_t* out) {
    std::size_t x = 0;
    for (; x + sizeof(Block) <= width; x += sizeof(Block)) {
        std::array<Block, 4> v;
        for (std::size_t p = 0; p < 4; ++p) {
            v[p] = loadBlock(rows[p] + x);
        }
        interleave(v);
        interleave(v);
        std::memcpy(out + x * 4, v.data(), sizeof v);
    }
    for (; x < width; ++x) {
        for (std::size_t p = 0; p < 4; ++p) {
            out[x * 4 + p] = rows[p][x];
        }
    }
}

// And the first `count` rows back out of it.
void unweave(const std::uint8_t* in, std::size_t width, const std::array<std::uint8_t*, 4>& rows,
             std::size_t count) {
    std::size_t x = 0;
    for (; x + sizeof(Block) <= width; x += sizeof(Block)) {
        std::array<Block, 4> v;
        std::memcpy(v.data(), in + x * 4, sizeof v);
        for (int round = 0; round < 4; ++round) {
            interleave(v);
        }
        for (std::size_t p = 0; p < count; ++p) {
            std::memcpy(rows[p] + x, &v[p], sizeof(Block));
        }
    }
    for (; x < width; ++x) {
        for (std::size_t p = 0; p < count; ++p) {
            rows[p][x] = in[x * 4 + p];
        }
    }
}

// The dots of four planes side by side, a lane each: every step of the rule is the same for
// each lane, so four planes go for the price of one. Amounts and levels go through rows that
// hold the four planes' bytes of a dot together, one load or store a dot.
struct FourPlanes {
    using Value = std::int32_t __attribute__((vector_size(16)));
    using Bytes = std::uint8_t __attribute__((vector_size(4)));
    static constexpr std::size_t kLanes = 4;

    const std::uint8_t* amounts;  // woven
    std::uint8_t* dots;           // woven

    Value amount(std::ptrdiff_t x) const {
        Bytes bytes;
        std::memcpy(&bytes, amounts + x * 4, sizeof bytes);
        return __builtin_convertvector(bytes, Value);
    }
    void put(std::ptrdiff_t x, Value level) const {
#ifdef __SSE2__
        // Levels are small, so the saturating packs give the low bytes.
        const __m128i words = _mm_packs_epi32(__m128i(level), __m128i(level));
        const std::int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
#else
        const Bytes bytes = __builtin_convertvector(level, Bytes);
#endif
        std::memcpy(dots + x * 4, &bytes, sizeof bytes);
    }
    static Value nearest(Value value, int levels) {
        for (std::size_t i = 0; i < kLanes; ++i) {
            value[i] = nearestLevel(value[i], levels);
        }
        return value;
    }
};

template <typename Planes>
typename Planes::Value loadError(const std::int32_t* row, std::ptrdiff_t x) {
    typename Planes::Value value;
    std::memcpy(&value, row + x * static_cast<std::ptrdiff_t>(Planes::kLanes), sizeof value);
    return value;
}

template <typename Planes>
void storeError(std::int32_t* row, std::ptrdiff_t x, typename Planes::Value value) {
    std::memcpy(row + x * static_cast<std::ptrdiff_t>(Planes::kLanes), &value, sizeof value);
}

// One row of Floyd–Steinberg over several drop levels, in the given direction. The error for
// the next dot and for the three dots below travels in registers; a dot below is written once
// nothing more comes to it, which sets every dot of `next` but the margin ahead.
template <int Step, int Levels, typename Planes>
void diffuseRow(const Planes& planes, std::ptrdiff_t width, int levels, const std::int32_t* error,
                std::int32_t* next) {
    using Value = typename Planes::Value;
    const std::int32_t scale = (Levels > 0 ? Levels : levels) * 16;
    std::ptrdiff_t x = Step > 0 ? 0 : width - 1;
    Value ahead{};   // 7/16 of the last dot's rest, for this dot
    Value behind{};  // sixteenths gathered for the dot below the last one
    Value below{};   // and for the dot below this one
    for (std::ptrdiff_t i = 0; i < width; ++i, x += Step) {
        const Value value = planes.amount(x) * scale + loadError<Planes>(error, x) + ahead;
        Value level{};
        Value rest{};
        if constexpr (Levels > 0) {
            // With a known number of levels, each threshold passed gives one; its sign bit says
            // so without a branch to mispredict, and the next dot's share is taken from the
            // value straight away rather than after the rest: each dot waits on the last.
            Value taken{};  // seven sixteenths of the levels given, times 16
            for (int k = 0; k < Levels; ++k) {
                const std::int32_t threshold = kStep / 2 + k * kStep - 1;
                Value passed;  // -1 past the threshold, 0 short of it
                if constexpr (Planes::kLanes == 1) {
                    passed = (threshold - value) >> 31;
                } else {
                    passed = value > threshold;
                }
                level -= passed;
                taken += passed & (kStep * 7);
            }
            rest = value - level * kStep;
            ahead = (value * 7 - taken) >> 4;
        } else {
            level = Planes::nearest(value, levels);
            rest = value - level * kStep;
            ahead = (rest * 7) >> 4;
        }
        planes.put(x, level);
        storeError<Planes>(next, x - Step, (behind + rest * 3) >> 4);
        behind = below + rest * 5;
        below = rest;
    }
    storeError<Planes>(next, x - Step, behind >> 4);
}

template <int Step, typename Planes>
void diffuseRow(const Planes& planes, std::ptrdiff_t width, int levels, const std::int32_t* error,
                std::int32_t* next) {
    switch (levels) {
        case 1:
            return diffuseRow<Step, 1>(planes, width, levels, error, next);
        case 2:
            return diffuseRow<Step, 2>(planes, width, levels, error, next);
        case 3:
            return diffuseRow<Step, 3>(planes, width, levels, error, next);
        default:
            return diffuseRow<Step, 0>(planes, width, levels, error, next);
    }
}

// The direction alternates from row to row, so no drift builds up to one side.
template <typename Planes>
void diffuseRow(int y, const Planes& planes, std::ptrdiff_t width, int levels,
                const std::int32_t* error, std::int32_t* next) {
    if (y % 2 == 0) {
        diffuseRow<1>(planes, width, levels, error, next);
    } else {
        diffuseRow<-1>(planes, width, levels, error, next);
    }
}

// Whether every amount is no ink or full ink.
bool noneOrFull(const std::uint8_t* amounts, std::size_t count) {
    std::size_t x = 0;
    for (; x + sizeof(Block) <= count; x += sizeof(Block)) {
        const Block block = loadBlock(amounts + x);
        const auto between = (block != 0) & (block != 255);
        std::array<std::uint64_t, 2> halves;
        std::memcpy(halves.data(), &between, sizeof halves);
        if ((halves[0] | halves[1]) != 0) {
            return false;
        }
    }
    return std::all_of(amounts + x, amounts + count,
                       [](std::uint8_t a) { return a == 0 || a == 255; });
}

}  // namespace

void Screener::diffuse(int y, std::span<const std::uint8_t* const> amounts,
                       std::span<std::uint8_t* const> dots) {
    const auto width = static_cast<std::ptrdiff_t>(_width);
    // Where no error reaches a row, a dot without ink gets no drop and one of full ink the
    // largest, each leaving no rest: a row of those alone, as a white plate's mostly is, hands
    // on no error either.
    if (std::all_of(amounts.begin(), amounts.begin() + static_cast<std::ptrdiff_t>(_planes),
                    [&](const std::uint8_t* a) { return noneOrFull(a, _width); }) &&
        !imaging::anySet(_error.data(), _error.size() * sizeof(std::int32_t))) {
        for (std::size_t p = 0; p < _planes; ++p) {
            std::transform(amounts[p], amounts[p] + width, dots[p], [&](std::uint8_t a) {
                return static_cast<std::uint8_t>(a == 0 ? 0 : _levels);
            });
        }
        return;
    }
    const std::int32_t* error = _error.data() + _lanes;
    std::int32_t* next = _next.data() + _lanes;
    if (_lanes == 1) {
        diffuseRow(y, OnePlane{amounts[0], dots[0]}, width, _levels, error, next);
    } else {
        std::array<const std::uint8_t*, 4> in{};
        std::array<std::uint8_t*, 4> out{};
        for (std::size_t p = 0; p < FourPlanes::kLanes; ++p) {
            in[p] = p < _planes ? amounts[p] : _none.data();
            out[p] = p < _planes ? dots[p] : nullptr;
        }
        weave(in, static_cast<std::size_t>(_width), _together.data());
        diffuseRow(y, FourPlanes{_together.data(), _togetherDots.data()}, width, _levels, error,
                   next);
        unweave(_togetherDots.data(), static_cast<std::size_t>(_width), out, _planes);
    }
    // The margins only catch what falls off the page.
    std::fill(_next.begin(), _next.begin() + static_cast<std::ptrdiff_t>(_lanes), 0);
    std::fill(_next.end() - static_cast<std::ptrdiff_t>(_lanes), _next.end(), 0);
    std::swap(_error, _next);
}

}  // namespace vesk::engine::output
