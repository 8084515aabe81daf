// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "records/layout_snapshot.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include <QSet>

#include "records/feather_metrics.h"

namespace vesk::records {
namespace {

// Pins down the column and row counts of LayoutSnapshot, its equality and hash, and the threshold
// of FeatherMetrics::isEnabled, with many edge inputs such as NaN, infinity and negative zero. A
// table of repeat cases drives one parameterized test over both axes, while sample supplies the
// base values that the equality tests copy and change.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct RepeatCase {
    const char* name;
    const char* mode;
    double pageMM;
    double offsetMM;
    double cellMM;
    double spacingMM;
    // Wider than the int results, so counts beyond int can be passed in. The 7 in the fill rows
    // matches none of their results, which exposes a fill that uses the stored count.
    qint64 stored;
    int expected;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// RepeatCase; without it, failures would print the struct's raw bytes.
void PrintTo(const RepeatCase& c, std::ostream* os) {
    *os << c.name;
}

class RepeatCountTest : public testing::TestWithParam<RepeatCase> {};

// Each case runs across (columns) and down (rows), so both axes read their own fields.
TEST_P(RepeatCountTest, AcrossAndDown) {
    const RepeatCase& c = GetParam();
    // The idle axis has a 50 mm cell on a 50 mm page and a stored count of 1, so one cell is
    // expected there in each mode. Mode and spacing apply to both axes.
    const LayoutSnapshot across({.pageWidthMM = c.pageMM,
                                 .pageHeightMM = 50,
                                 .imageXMM = c.offsetMM,
                                 .imageWidthMM = c.cellMM,
                                 .imageHeightMM = 50,
                                 .layoutRepeatMode = c.mode,
                                 .layoutArrayColumns = c.stored,
                                 .layoutArrayRows = 1,
                                 .layoutArraySpacingMM = c.spacingMM});
    EXPECT_EQ(across.effectiveLayoutColumns(), c.expected);
    EXPECT_EQ(across.effectiveLayoutRows(), 1);

    const LayoutSnapshot down({.pageWidthMM = 50,
                               .pageHeightMM = c.pageMM,
                               .imageYMM = c.offsetMM,
                               .imageWidthMM = 50,
                               .imageHeightMM = c.cellMM,
                               .layoutRepeatMode = c.mode,
                               .layoutArrayColumns = 1,
                               .layoutArrayRows = c.stored,
                               .layoutArraySpacingMM = c.spacingMM});
    EXPECT_EQ(down.effectiveLayoutRows(), c.expected);
    EXPECT_EQ(down.effectiveLayoutColumns(), 1);
}

// Fill expects the largest n whose cells and n - 1 gaps fit: 3 * 30 + 2 * 5 = 100 gives 3. The NaN
// width expects 10000 cells on 100 mm, which makes the minimum cell 0.01 mm; with 5 mm gaps, 105 /
// 5.01 gives 20. Spacing of -10 taken as 0 gives 100 / 25 = 4, where using it would give 90 / 15 =
// 6. Array counts may overrun the page: seven cells need 240 mm. Case names become test names, so
// they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Modes, RepeatCountTest,
    testing::Values(RepeatCase{"FillThreeFit", "fill", 100, 0, 30, 5, 7, 3},
                    RepeatCase{"FillZeroWidthUsesMinimumCell", "fill", 100, 0, 0, 5, 7, 20},
                    RepeatCase{"FillNaNWidthUsesMinimumCell", "fill", 100, 0, kNaN, 0, 7, 10000},
                    RepeatCase{"FillPageNarrowerThanOffset", "fill", 10, 40, 5, 0, 7, 1},
                    RepeatCase{"FillNegativeSpacingCountsAsNone", "fill", 100, 0, 25, -10, 7, 4},
                    RepeatCase{"FillNaNPage", "fill", kNaN, 0, 30, 5, 7, 1},
                    RepeatCase{"FillInfinitePage", "fill", kInf, 0, 30, 5, 7, 2147483647},
                    RepeatCase{"FillHugePage", "fill", 1e300, 0, 30, 5, 7, 2147483647},
                    RepeatCase{"FillInfiniteCell", "fill", 100, 0, kInf, 5, 7, 1},
                    RepeatCase{"FillInfiniteSpacing", "fill", 100, 0, 30, kInf, 7, 1},
                    RepeatCase{"ArrayStored", "array", 100, 0, 30, 5, 7, 7},
                    RepeatCase{"ArrayZeroGivesOne", "array", 100, 0, 30, 5, 0, 1},
                    RepeatCase{"ArrayNegativeGivesOne", "array", 100, 0, 30, 5, -4, 1},
                    RepeatCase{"ArrayCappedAt999", "array", 100, 0, 30, 5, 5000, 999},
                    RepeatCase{"ArrayHugeStoredCount", "array", 100, 0, 30, 5,
                               std::numeric_limits<qint64>::max(), 999},
                    RepeatCase{"SingleIgnoresStoredCount", "single", 100, 0, 30, 5, 7, 1},
                    RepeatCase{"UnknownModeIsSingle", "Fill", 100, 0, 30, 5, 7, 1}),
    [](const testing::TestParamInfo<RepeatCase>& info) { return info.param.name; });

// Each value must differ from the one its change in the equality test assigns, or that check
// fails. The ratio 1.25 is 100 / 80.
LayoutSnapshot::Values sample() {
    return {.pageWidthMM = 210,
            .pageHeightMM = 297,
            .imageXMM = 10,
            .imageYMM = 20,
            .imageWidthMM = 100,
            .imageHeightMM = 80,
            .imageRotationDegrees = 90,
            .effectiveMirrorHorizontal = true,
            .keepAspectRatio = true,
            .imageSourceAspectRatio = 1.25,
            .unitSystem = "metric",
            .layoutRepeatMode = "array",
            .layoutArrayColumns = 2,
            .layoutArrayRows = 3,
            .layoutArraySpacingMM = 4};
}

TEST(LayoutSnapshotTest, EveryFieldTakesPartInEquality) {
    const LayoutSnapshot base(sample());
    // Holds one change for each field set in sample; a new field is covered only once it has an
    // entry here.
    const std::vector<void (*)(LayoutSnapshot::Values&)> changes = {
        [](auto& v) { v.pageWidthMM += 1; },
        [](auto& v) { v.pageHeightMM += 1; },
        [](auto& v) { v.imageXMM += 1; },
        [](auto& v) { v.imageYMM += 1; },
        [](auto& v) { v.imageWidthMM += 1; },
        [](auto& v) { v.imageHeightMM += 1; },
        [](auto& v) { v.imageRotationDegrees = 180; },
        [](auto& v) { v.effectiveMirrorHorizontal = false; },
        [](auto& v) { v.keepAspectRatio = false; },
        [](auto& v) { v.imageSourceAspectRatio = 2; },
        [](auto& v) { v.unitSystem = "imperial"; },
        [](auto& v) { v.layoutRepeatMode = "fill"; },
        [](auto& v) { v.layoutArrayColumns = 5; },
        [](auto& v) { v.layoutArrayRows = 5; },
        [](auto& v) { v.layoutArraySpacingMM = 0; },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        // Starts from a fresh sample each round: if changes piled up, an earlier difference would
        // hide a field that equality ignores.
        LayoutSnapshot::Values changed = sample();
        changes[i](changed);
        EXPECT_FALSE(base == LayoutSnapshot(changed)) << "field " << i;
    }
    EXPECT_EQ(base, LayoutSnapshot(sample()));
    EXPECT_EQ(qHash(base, 7), qHash(LayoutSnapshot(sample()), 7));
}

TEST(LayoutSnapshotTest, SignedZerosAreEqualAndHashAlikeWhileNaNIsNeverEqual) {
    LayoutSnapshot::Values negative = sample();
    negative.imageXMM = -0.0;
    negative.layoutArraySpacingMM = -0.0;
    LayoutSnapshot::Values positive = sample();
    positive.imageXMM = 0.0;
    positive.layoutArraySpacingMM = 0.0;
    EXPECT_EQ(LayoutSnapshot(negative), LayoutSnapshot(positive));
    EXPECT_EQ(qHash(LayoutSnapshot(negative)), qHash(LayoutSnapshot(positive)));
    // The two zeros compare equal but differ in their sign bit, so a hash over raw bytes could
    // leave two elements in the set.
    const QSet<LayoutSnapshot> set{LayoutSnapshot(negative), LayoutSnapshot(positive)};
    EXPECT_EQ(set.size(), 1);

    LayoutSnapshot::Values nan = sample();
    nan.pageWidthMM = kNaN;
    EXPECT_FALSE(LayoutSnapshot(nan) == LayoutSnapshot(nan));
}

TEST(FeatherMetricsTest, EnabledOnlyForFiniteValuesBelowTheThreshold) {
    // The threshold lies above 0.998 and no higher than 0.999. Negative infinity is below it as
    // well, and is expected off only because it is not finite.
    for (double off : {1.0, 0.999, 5.0, kInf, -kInf, kNaN}) {
        EXPECT_FALSE(FeatherMetrics::isEnabled(off)) << off;
    }
    for (double on : {0.998, 0.5, 0.0, -1.0}) {
        EXPECT_TRUE(FeatherMetrics::isEnabled(on)) << on;
    }
}

}  // namespace
}  // namespace vesk::records
