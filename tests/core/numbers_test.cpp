// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "core/numbers.h"

#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace vesk::core;

namespace {
// Pins down how numbers are parsed, formatted, rounded and clamped, mostly through tables of
// inputs and exact results. Parsing and shortest formatting belong together: what formatShortest
// writes for a finite value must parse back to an equal double. NaN and infinity serve as inputs,
// and a NaN result needs isnan because NaN is not equal even to itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
}  // namespace

TEST(NumbersTest, ParseIsCLocaleAndStrict) {
    // A German C library locale must not change what a number looks like.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(parseDouble(u"1.5"), 1.5);
    EXPECT_EQ(parseDouble(u"  -0.25 "), -0.25);
    EXPECT_EQ(parseDouble(u"+3"), 3.0);
    EXPECT_EQ(parseDouble(u"1e3"), 1000.0);
    // Blanks around a number are accepted, but blanks alone are not. 1e999 is well formed yet
    // overflows a double, and the last entry is a digit outside ASCII.
    for (const char16_t* bad :
         {u"", u" ", u"1,5", u"1.5mm", u"nan", u"inf", u"1e999", u"--1", u"+-1", u"١"}) {
        EXPECT_FALSE(parseDouble(bad).has_value()) << QString::fromUtf16(bad).toStdString();
    }
    EXPECT_EQ(parseInt(u"9100"), 9100);
    EXPECT_FALSE(parseInt(u"1.0").has_value());
    EXPECT_FALSE(parseInt(u"99999999999999999999").has_value());
    // The locale belongs to the whole process, so it is set back for the tests that run after this
    // one.
    std::setlocale(LC_NUMERIC, "C");
}

TEST(NumbersTest, FixedDecimals) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // The double nearest 1.005 lies slightly below it, yet the expected text is 1.01: rounding
    // goes by the decimal digits, halves away from zero. 1.24999 must give 1.2; rounding it first
    // to 1.25 would end in 1.3. A result of zero drops its minus sign.
    const Case cases[] = {
        {1.005, 2, "1.01"},      {2.675, 2, "2.68"},  {-2.5, 0, "-3"},
        {0.5, 0, "1"},           {-0.001, 2, "0.00"}, {12, 1, "12.0"},
        {1e6, 3, "1000000.000"}, {-1.25, 1, "-1.3"},  {1.24999, 1, "1.2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatFixed(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
    }
}

TEST(NumbersTest, ShortestRoundTrip) {
    struct Case {
        double value;
        const char* text;
    };
    // Plain digits reach up to 1e20 and down to 0.000001; 1e21 and 1.5e-7 switch to an exponent.
    // Whole numbers in plain form keep a trailing ".0".
    const Case cases[] = {
        {12, "12.0"},
        {0.1, "0.1"},
        {-0.0, "-0.0"},
        {1.0 / 3, "0.3333333333333333"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e+21"},
        {1.5e-7, "1.5e-7"},
        {0.000001, "0.000001"},
        {kNaN, "NaN"},
        {-kInf, "-Infinity"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatShortest(c.value), c.text);
        if (std::isfinite(c.value)) {
            EXPECT_EQ(parseDouble(formatShortest(c.value)), c.value);
        }
    }
}

TEST(NumbersTest, RoundHalfAwayFromZero) {
    EXPECT_EQ(roundHalfAwayFromZero(2.5), 3);
    EXPECT_EQ(roundHalfAwayFromZero(-2.5), -3);
    EXPECT_EQ(roundHalfAwayFromZero(2.4999), 2);
    EXPECT_DOUBLE_EQ(roundHalfAwayFromZero(0.125, 2), 0.13);
    EXPECT_DOUBLE_EQ(roundHalfAwayFromZero(-0.125, 2), -0.13);
    EXPECT_DOUBLE_EQ(roundHalfAwayFromZero(1.2, 3), 1.2);
    EXPECT_TRUE(std::isnan(roundHalfAwayFromZero(kNaN, 2)));
}

TEST(NumbersTest, ClampTolerant) {
    struct Case {
        double value, lo, hi, expected;
    };
    // A NaN value gives the lower bound, and a NaN bound yields to the other one. With reversed
    // bounds, 5 in [10, 0], the result is the first bound, 10.
    const Case cases[] = {
        {5, 0, 10, 5},  {-1, 0, 10, 0},  {11, 0, 10, 10}, {kNaN, 0, 10, 0},
        {5, 10, 0, 10}, {5, kNaN, 3, 3}, {5, 7, kNaN, 7}, {kInf, 0, 10, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clampTolerant(c.value, c.lo, c.hi), c.expected)
            << c.value << " in [" << c.lo << ", " << c.hi << "]";
    }
}
