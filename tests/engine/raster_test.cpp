// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Screening to drop levels and the white plate's choke.
#include <algorithm>
#include <gtest/gtest.h>
#include <numeric>
#include <vector>

#include "imaging/white_choke.h"
#include "output/render/screening.h"

using namespace vesk::engine::output;
using vesk::engine::imaging::WhiteChoke;

namespace {

TEST(ScreeningTest, AFlatAmountPrintsItsShareOfTheLargestDrop) {
    constexpr int kSide = 64;
    for (const Dither dither : {Dither::ordered, Dither::errorDiffusion}) {
        for (const int levels : {1, 3}) {
            for (const int amount : {0, 40, 128, 230, 255}) {
                SCOPED_TRACE(testing::Message() << "dither " << static_cast<int>(dither)
                                                << " levels " << levels << " amount " << amount);
                Screener screener(dither, levels, kSide);
                const std::vector<std::uint8_t> row(kSide, static_cast<std::uint8_t>(amount));
                std::vector<std::uint8_t> dots(kSide);
                long total = 0;
                for (int y = 0; y < kSide; ++y) {
                    screener.screen(y, row, dots);
                    EXPECT_LE(*std::max_element(dots.begin(), dots.end()), levels);
                    total = std::accumulate(dots.begin(), dots.end(), total);
                }
                const double mean = static_cast<double>(total) / (kSide * kSide);
                if (amount == 0 || amount == 255) {
                    EXPECT_EQ(mean, amount == 0 ? 0 : levels);
                } else {
                    EXPECT_NEAR(mean, amount * levels / 255.0, 0.02 * levels);
                }
            }
        }
    }
}

TEST(ScreeningTest, ErrorDiffusionCarriesItsErrorFromRowToRow) {
    // A faint amount prints nothing in a single row, but the error it leaves adds up; only what
    // falls off the page's sides is lost.
    constexpr int kWidth = 64;
    constexpr int kRows = 40;
    Screener screener(Dither::errorDiffusion, 3, kWidth);
    const std::vector<std::uint8_t> faint(kWidth, 10);
    std::vector<std::uint8_t> dots(kWidth);
    screener.screen(0, faint, dots);
    EXPECT_EQ(std::accumulate(dots.begin(), dots.end(), 0), 0);
    int printed = 0;
    for (int y = 1; y < kRows; ++y) {
        screener.screen(y, faint, dots);
        printed += std::accumulate(dots.begin(), dots.end(), 0);
    }
    const double expected = kRows * kWidth * 10 * 3 / 255.0;
    // What is still carried at the end, or fell off the sides, is never printed.
    EXPECT_NEAR(printed, expected, expected * 0.1);
}

// Floyd–Steinberg as written down: 7/16 of a dot's rest to the next dot, 3/16, 5/16 and 1/16 to
// the dots below behind, under and ahead of it, the shares for a dot below summed before they
// are cut to whole sixteenths, the direction turning from row to row.
class PlainDiffusion {
public:
    PlainDiffusion(int levels, int width) : _levels(levels), _error(width, 0), _rest(width) {}

    std::vector<std::uint8_t> screen(int y, const std::vector<std::uint8_t>& amounts) {
        constexpr int kStep = 255 * 16;
        const int width = static_cast<int>(amounts.size());
        const int step = y % 2 == 0 ? 1 : -1;
        std::vector<std::uint8_t> dots(amounts.size());
        int ahead = 0;
        for (int i = 0; i < width; ++i) {
            const int x = step > 0 ? i : width - 1 - i;
            const int value = amounts[x] * _levels * 16 + _error[x] + ahead;
            const int level = std::clamp(value >= 0 ? (value + kStep / 2) / kStep : 0, 0, _levels);
            dots[x] = static_cast<std::uint8_t>(level);
            _rest[x] = value - level * kStep;
            ahead = (_rest[x] * 7) >> 4;
        }
        const auto rest = [&](int x) { return x >= 0 && x < width ? _rest[x] : 0; };
        for (int x = 0; x < width; ++x) {
            _error[x] = (rest(x + step) * 3 + rest(x) * 5 + rest(x - step)) >> 4;
        }
        return dots;
    }

    // No error that could give a drop reaches the next row: without ink, error of at most M
    // gives a dot at most 16/9 M with what the dot before hands on, short of half a level while
    // M is at most 1147, and hands on at most M again.
    bool dry() const {
        return std::all_of(_error.begin(), _error.end(), [](int e) { return e <= 1147; });
    }

private:
    int _levels;
    std::vector<int> _error;
    std::vector<int> _rest;
};

TEST(ScreeningTest, ErrorDiffusionGivesTheDotsOfThePlainRule) {
    struct Case {
        int levels, width;
    };
    const Case cases[] = {{1, 37}, {2, 37}, {3, 37}, {3, 1}, {3, 2}, {4, 23}, {7, 23}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "levels " << c.levels << " width " << c.width);
        Screener screener(Dither::errorDiffusion, c.levels, c.width);
        PlainDiffusion plain(c.levels, c.width);
        unsigned seed = 11;
        std::vector<std::uint8_t> dots(static_cast<std::size_t>(c.width));
        for (int y = 0; y < 60; ++y) {
            // Stretches of no ink and full ink, as a white plate's choked rows have, first with
            // no error from above and then with some; grainy ramps, solid rows and blank rows
            // that still receive error from above.
            std::vector<std::uint8_t> amounts(static_cast<std::size_t>(c.width), 0);
            for (int x = 0; x < c.width && (y < 3 || y % 10 < 7 || y % 10 == 8); ++x) {
                seed = seed * 1103515245 + 12345;
                const int grain = static_cast<int>((seed >> 16) % 41) - 20;
                amounts[x] =
                    y < 3 || y % 10 == 8 ? (x / 5 % 2 == 0 ? 255 : 0)
                    : y % 10 == 6
                        ? 255
                        : static_cast<std::uint8_t>(std::clamp(x * 255 / c.width + grain, 0, 255));
            }
            screener.screen(y, amounts, dots);
            ASSERT_EQ(dots, plain.screen(y, amounts)) << "row " << y;
        }
    }
}

TEST(ScreeningTest, PlanesScreenedTogetherGetTheDotsEachWouldGetAlone) {
    // Each plane its own pattern: a grainy ramp, no ink at all, ink that pauses while its error
    // runs on, solid rows; every plane its own error, none of it leaking into another. All of
    // them pause for a stretch long enough for their error to run dry, and take up their ink
    // again after it.
    const auto amountOf = [](std::size_t plane, int x, int y, int width, unsigned& seed) {
        seed = seed * 1103515245 + 12345;
        const int grain = static_cast<int>((seed >> 16) % 41) - 20;
        const int ramp = std::clamp(x * 255 / width + grain, 0, 255);
        if (y % 40 >= 25) {
            return 0;
        }
        switch (plane) {
            case 0:
                return ramp;
            case 1:
                return 0;
            case 2:
                return y % 10 < 6 ? 255 - ramp : 0;
            default:
                return y % 7 == 3 ? 255 : ramp / 3;
        }
    };
    struct Case {
        Dither dither;
        int levels, width;
    };
    const Case cases[] = {{Dither::errorDiffusion, 1, 37}, {Dither::errorDiffusion, 2, 37},
                          {Dither::errorDiffusion, 3, 37}, {Dither::errorDiffusion, 3, 1},
                          {Dither::errorDiffusion, 4, 23}, {Dither::errorDiffusion, 7, 23},
                          {Dither::ordered, 3, 37}};
    for (const Case& c : cases) {
        for (std::size_t planes = 1; planes <= Screener::kMaxPlanes; ++planes) {
            SCOPED_TRACE(testing::Message()
                         << "dither " << static_cast<int>(c.dither) << " levels " << c.levels
                         << " width " << c.width << " planes " << planes);
            const auto width = static_cast<std::size_t>(c.width);
            Screener together(c.dither, c.levels, c.width, planes);
            std::vector<PlainDiffusion> plain(planes, PlainDiffusion(c.levels, c.width));
            std::vector<Screener> alone;
            for (std::size_t p = 0; p < planes; ++p) {
                alone.emplace_back(c.dither, c.levels, c.width);
            }
            std::vector<std::vector<std::uint8_t>> amounts(planes,
                                                           std::vector<std::uint8_t>(width));
            std::vector<std::vector<std::uint8_t>> dots(planes, std::vector<std::uint8_t>(width));
            std::vector<const std::uint8_t*> in;
            std::vector<std::uint8_t*> out;
            for (std::size_t p = 0; p < planes; ++p) {
                in.push_back(amounts[p].data());
                out.push_back(dots[p].data());
            }
            unsigned seed = 11;
            for (int y = 0; y < 100; ++y) {
                for (std::size_t p = 0; p < planes; ++p) {
                    for (int x = 0; x < c.width; ++x) {
                        amounts[p][static_cast<std::size_t>(x)] =
                            static_cast<std::uint8_t>(amountOf(p, x, y, c.width, seed));
                    }
                }
                // A row without ink anywhere may be passed over when it can get no drop.
                const bool inkless =
                    std::all_of(amounts.begin(), amounts.end(), [](const auto& plane) {
                        return std::all_of(plane.begin(), plane.end(),
                                           [](std::uint8_t a) { return a == 0; });
                    });
                unsigned blank = 0;
                if (inkless && together.passOver(y, 1)) {
                    blank = (1u << planes) - 1;
                    for (std::vector<std::uint8_t>& plane : dots) {
                        std::fill(plane.begin(), plane.end(), 0);
                    }
                } else {
                    blank = together.screen(y, in, out);
                }
                for (std::size_t p = 0; p < planes; ++p) {
                    SCOPED_TRACE(testing::Message() << "row " << y << " plane " << p);
                    std::vector<std::uint8_t> expected(width);
                    bool expectedBlank = false;
                    if (c.dither == Dither::errorDiffusion) {
                        expectedBlank =
                            plain[p].dry() && std::all_of(amounts[p].begin(), amounts[p].end(),
                                                          [](std::uint8_t a) { return a == 0; });
                        expected = plain[p].screen(y, amounts[p]);
                    } else {
                        expectedBlank = alone[p].screen(y, amounts[p], expected);
                    }
                    ASSERT_EQ(dots[p], expected);
                    ASSERT_EQ((blank >> p & 1) != 0, expectedBlank);
                }
            }
        }
    }
}

// The smallest amount within the window around each dot, outside the page counting as none.
std::vector<std::uint8_t> reference(const std::vector<std::uint8_t>& mask, int width, int height,
                                    int rx, int ry) {
    std::vector<std::uint8_t> out(mask.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int least = 255;
            for (int dy = -ry; dy <= ry; ++dy) {
                for (int dx = -rx; dx <= rx; ++dx) {
                    const int sx = x + dx;
                    const int sy = y + dy;
                    const bool inside = sx >= 0 && sx < width && sy >= 0 && sy < height;
                    least = std::min(least, inside ? int(mask[sy * width + sx]) : 0);
                }
            }
            out[y * width + x] = static_cast<std::uint8_t>(least);
        }
    }
    return out;
}

TEST(WhiteChokeTest, EveryDotTakesTheLeastWhiteAroundIt) {
    struct Case {
        int width, height, rx, ry;
        bool toTheEdges;  // white up to every border of the plate
    };
    // Windows across of 1 to 17 dots and beyond the plate, single dots and lines.
    const Case cases[] = {
        {23, 17, 0, 0, false}, {23, 17, 1, 2, false}, {23, 17, 3, 1, false}, {40, 30, 5, 5, false},
        {9, 4, 1, 3, false},   {5, 3, 7, 0, false},   {23, 17, 2, 0, true},  {23, 17, 4, 1, true},
        {40, 9, 8, 2, true},   {31, 6, 6, 0, true},   {7, 5, 9, 9, true},    {1, 1, 0, 0, true},
        {1, 1, 3, 2, true},    {1, 6, 1, 1, true},    {12, 1, 2, 1, true},   {12, 1, 2, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " radius " << c.rx << ","
                                        << c.ry << (c.toTheEdges ? " to the edges" : ""));
        // A full area with soft edges and holes, and a lone dot.
        std::vector<std::uint8_t> mask(static_cast<std::size_t>(c.width * c.height), 0);
        unsigned seed = 7;
        const int margin = c.toTheEdges ? 0 : 1;
        for (int y = margin; y < c.height - margin; ++y) {
            for (int x = 2 * margin; x < c.width - margin; ++x) {
                seed = seed * 1103515245 + 12345;
                mask[y * c.width + x] = (seed >> 16) % 7 == 0 ? 90 : 255;
            }
        }
        mask[0] = 255;
        WhiteChoke choke(c.width, c.height, c.rx, c.ry);
        std::vector<std::uint8_t> out;
        for (int y = 0; y < c.height; ++y) {
            choke.push(std::span(mask).subspan(static_cast<std::size_t>(y * c.width), c.width));
            while (choke.hasRow()) {
                const std::vector<std::uint8_t> row = choke.takeRow();
                ASSERT_EQ(row.size(), static_cast<std::size_t>(c.width));
                out.insert(out.end(), row.begin(), row.end());
            }
            // A row comes out once the rows below it that it depends on are in.
            EXPECT_EQ(static_cast<int>(out.size()) / c.width, std::max(0, y + 1 - c.ry));
        }
        choke.finish();
        while (choke.hasRow()) {
            const std::vector<std::uint8_t> row = choke.takeRow();
            out.insert(out.end(), row.begin(), row.end());
        }
        EXPECT_EQ(out, reference(mask, c.width, c.height, c.rx, c.ry));
    }
}

}  // namespace
