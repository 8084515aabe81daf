// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/logic/layout_preview_geometry.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "features/workspace/logic/layout_preview_interaction.h"

namespace vesk::workspace {
namespace {

using records::LayoutSnapshot;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr qint64 kHuge = 2147483647;

void expectRect(const QRectF& actual, const QRectF& expected, const char* what) {
    EXPECT_NEAR(actual.left(), expected.left(), 0.01) << what;
    EXPECT_NEAR(actual.top(), expected.top(), 0.01) << what;
    EXPECT_NEAR(actual.width(), expected.width(), 0.01) << what;
    EXPECT_NEAR(actual.height(), expected.height(), 0.01) << what;
}

struct GeometryCase {
    const char* name;
    QSizeF canvas;
    LayoutSnapshot::Values layout;
    QRectF sheet;
    double scale;
    qint64 columns;
    qint64 rows;
    QRectF firstCell;  // cell (0, 0)
    QRectF lastCell;   // cell (columns - 1, rows - 1)
};

void PrintTo(const GeometryCase& c, std::ostream* os) {
    *os << c.name;
}

// 1000 × 700 px around a 335 × 500 mm sheet: 912 × 638 px available, the height decides.
constexpr double kScale = 638.0 / 500;
const QRectF kSheet((1000 - 335 * kScale) / 2, 41, 335 * kScale, 638);

QRectF cellAt(double xMM, double yMM, double wMM, double hMM, const QRectF& sheet = kSheet,
              double scale = kScale) {
    return {sheet.left() + xMM * scale, sheet.top() + yMM * scale, wMM * scale, hMM * scale};
}

const GeometryCase kGeometryCases[] = {
    {"single",
     {1000, 700},
     {.pageWidthMM = 335,
      .pageHeightMM = 500,
      .imageXMM = 10,
      .imageYMM = 20,
      .imageWidthMM = 50,
      .imageHeightMM = 60,
      .layoutRepeatMode = "single"},
     kSheet,
     kScale,
     1,
     1,
     cellAt(10, 20, 50, 60),
     cellAt(10, 20, 50, 60)},
    // Mirrored, the layout is reflected about the sheet's centre line: x 0 touches the right.
    {"mirrored array",
     {1000, 700},
     {.pageWidthMM = 335,
      .pageHeightMM = 500,
      .imageWidthMM = 50,
      .imageHeightMM = 50,
      .effectiveMirrorHorizontal = true,
      .layoutRepeatMode = "array",
      .layoutArrayColumns = 3,
      .layoutArrayRows = 2,
      .layoutArraySpacingMM = 5},
     kSheet,
     kScale,
     3,
     2,
     cellAt(285, 0, 50, 50),
     cellAt(285 - 2 * 55, 55, 50, 50)},
    // floor((325 + 5) ÷ 55) = 6 across, floor((500 + 5) ÷ 55) = 9 down.
    {"fill with spacing",
     {1000, 700},
     {.pageWidthMM = 335,
      .pageHeightMM = 500,
      .imageXMM = 10,
      .imageWidthMM = 50,
      .imageHeightMM = 50,
      .layoutRepeatMode = "fill",
      .layoutArraySpacingMM = 5},
     kSheet,
     kScale,
     6,
     9,
     cellAt(10, 0, 50, 50),
     cellAt(10 + 5 * 55, 8 * 55, 50, 50)},
    // A cell of 0 mm draws and counts as 50 mm; negative spacing counts as none.
    {"fill with an empty cell",
     {1000, 700},
     {.pageWidthMM = 335,
      .pageHeightMM = 500,
      .layoutRepeatMode = "fill",
      .layoutArraySpacingMM = -3},
     kSheet,
     kScale,
     6,
     10,
     cellAt(0, 0, 50, 50),
     cellAt(250, 450, 50, 50)},
    // "array" has no upper limit, unlike the settings panel's count.
    {"array beyond the panel's limit",
     {1000, 700},
     {.pageWidthMM = 335,
      .pageHeightMM = 500,
      .imageWidthMM = 1,
      .imageHeightMM = 1,
      .layoutRepeatMode = "array",
      .layoutArrayColumns = 1500,
      .layoutArrayRows = kHuge},
     kSheet,
     kScale,
     1500,
     kHuge,
     cellAt(0, 0, 1, 1),
     cellAt(1499, double(kHuge - 1), 1, 1)},
    // Too small for the margins: the sheet is still 1 px wide, centred and 10 px low.
    {"tiny canvas",
     {10, 10},
     {.pageWidthMM = 335, .pageHeightMM = 500, .imageWidthMM = 50, .imageHeightMM = 50},
     QRectF(4.5, (10 - 500 / 335.0) / 2 + 10, 1, 500 / 335.0),
     1 / 335.0,
     1,
     1,
     QRectF(4.5, (10 - 500 / 335.0) / 2 + 10, 50 / 335.0, 50 / 335.0),
     QRectF(4.5, (10 - 500 / 335.0) / 2 + 10, 50 / 335.0, 50 / 335.0)},
    // Zero, NaN and infinite sizes fall back to a 335 × 500 mm sheet and 50 mm cells; an
    // unbounded canvas counts as 1 px, a position that is no number as 0.
    {"zero page",
     {1000, 700},
     {.pageWidthMM = 0, .pageHeightMM = 0.005, .imageWidthMM = kNaN, .imageHeightMM = -1},
     kSheet,
     kScale,
     1,
     1,
     cellAt(0, 0, 50, 50),
     cellAt(0, 0, 50, 50)},
    {"NaN page on an unbounded canvas",
     {kInf, kNaN},
     {.pageWidthMM = kNaN,
      .pageHeightMM = kInf,
      .imageXMM = kNaN,
      .imageWidthMM = 50,
      .imageHeightMM = 50},
     QRectF(0, 10 - 500 / 335.0 / 2 + 0.5, 1, 500 / 335.0),
     1 / 335.0,
     1,
     1,
     QRectF(0, 10 - 500 / 335.0 / 2 + 0.5, 50 / 335.0, 50 / 335.0),
     QRectF(0, 10 - 500 / 335.0 / 2 + 0.5, 50 / 335.0, 50 / 335.0)},
};

class GeometryTest : public testing::TestWithParam<GeometryCase> {};

TEST_P(GeometryTest, SheetScaleAndCells) {
    const GeometryCase& c = GetParam();
    const auto g = LayoutPreviewGeometry::fromSize(c.canvas, LayoutSnapshot(c.layout));
    expectRect(g.sheetRect(), c.sheet, "sheet");
    EXPECT_NEAR(g.scale(), c.scale, 1e-6);
    EXPECT_EQ(g.columns(), c.columns);
    EXPECT_EQ(g.rows(), c.rows);
    expectRect(g.itemRect(0, 0), c.firstCell, "first cell");
    expectRect(g.selectedRect(), c.firstCell, "selected cell");
    expectRect(g.itemRect(c.columns - 1, c.rows - 1), c.lastCell, "last cell");
}

INSTANTIATE_TEST_SUITE_P(Layouts, GeometryTest, testing::ValuesIn(kGeometryCases));

struct SpanCase {
    const char* name;
    LayoutSnapshot::Values layout;
    CellSpan columns;
    CellSpan rows;
};

void PrintTo(const SpanCase& c, std::ostream* os) {
    *os << c.name;
}

LayoutSnapshot::Values hugeArray(double xMM, bool mirrored) {
    return {.pageWidthMM = 335,
            .pageHeightMM = 500,
            .imageXMM = xMM,
            .imageWidthMM = 50,
            .imageHeightMM = 50,
            .effectiveMirrorHorizontal = mirrored,
            .layoutRepeatMode = "array",
            .layoutArrayColumns = kHuge,
            .layoutArrayRows = kHuge,
            .layoutArraySpacingMM = 5};
}

// However many repeats the layout holds, only those on the sheet are painted or hit.
const SpanCase kSpanCases[] = {
    // Columns start every 55 mm: 0 … 330 mm lie on a 335 mm sheet, 0 … 495 on 500 mm.
    {"huge array", hugeArray(0, false), {0, 6}, {0, 9}},
    {"huge array mirrored", hugeArray(0, true), {0, 6}, {0, 9}},
    // Cells left of the sheet are skipped: column 1 starts at -45 mm and ends at 5 mm.
    {"shifted off the sheet", hugeArray(-100, false), {1, 7}, {0, 9}},
    {"entirely off the sheet", hugeArray(400, false), {}, {0, 9}},
    {"infinite spacing",
     {.pageWidthMM = 335,
      .pageHeightMM = 500,
      .imageWidthMM = 50,
      .imageHeightMM = 50,
      .layoutRepeatMode = "array",
      .layoutArrayColumns = kHuge,
      .layoutArrayRows = 3,
      .layoutArraySpacingMM = kInf},
     {0, 0},
     {0, 0}},
};

class SpanTest : public testing::TestWithParam<SpanCase> {};

TEST_P(SpanTest, OnlyCellsOnTheSheet) {
    const SpanCase& c = GetParam();
    const auto g = LayoutPreviewGeometry::fromSize({1000, 700}, LayoutSnapshot(c.layout));
    EXPECT_EQ(g.visibleColumns(g.sheetRect()), c.columns);
    EXPECT_EQ(g.visibleRows(g.sheetRect()), c.rows);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SpanTest, testing::ValuesIn(kSpanCases));

TEST(LayoutPreviewSpan, FollowsTheMirroringWithinPartOfTheSheet) {
    for (const bool mirrored : {false, true}) {
        const auto g =
            LayoutPreviewGeometry::fromSize({1000, 700}, LayoutSnapshot(hugeArray(0, mirrored)));
        // The sheet's right half: 167.5 … 335 mm, so mirrored the layout's 0 … 167.5 mm.
        QRectF half = g.sheetRect();
        half.setLeft(half.center().x());
        const CellSpan span = g.visibleColumns(half);
        EXPECT_EQ(span, (mirrored ? CellSpan{0, 3} : CellSpan{3, 6})) << mirrored;
        for (qint64 column = span.first; column <= span.last; ++column) {
            EXPECT_TRUE(g.itemRect(column, 0).intersects(half)) << column;
        }
    }
}

TEST(LayoutPreviewTicks, EveryStepByIndexAndThinnedWhereTheyCrowd) {
    const LayoutSnapshot metric({.pageWidthMM = 335, .pageHeightMM = 500});
    const auto g = LayoutPreviewGeometry::fromSize({1000, 700}, metric);
    const QList<LayoutPreviewTick> across = g.ticksAcross(10, 1);
    ASSERT_EQ(across.size(), 34);  // 0 … 330 mm
    EXPECT_EQ(across.first(), (LayoutPreviewTick{0, kSheet.left()}));
    EXPECT_NEAR(across.last().pixel, kSheet.left() + 330 * kScale, 1e-9);
    // A quarter inch 79 times over still lands on its exact millimetre, not on a running sum.
    const QList<LayoutPreviewTick> down = g.ticksDown(6.35, 1);
    ASSERT_EQ(down.size(), 79);  // 0 … 495.3 mm
    EXPECT_DOUBLE_EQ(down.last().positionMM, 78 * 6.35);

    const LayoutSnapshot mirrored(
        {.pageWidthMM = 335, .pageHeightMM = 500, .effectiveMirrorHorizontal = true});
    const auto m = LayoutPreviewGeometry::fromSize({1000, 700}, mirrored);
    EXPECT_NEAR(m.ticksAcross(100, 1).first().pixel, kSheet.right(), 1e-9);
    EXPECT_NEAR(m.ticksAcross(100, 1).last().pixel, kSheet.right() - 300 * kScale, 1e-9);

    // 99,999 mm wide: 10 mm steps lie a tenth of a pixel apart, so only every n-th is kept.
    const auto wide = LayoutPreviewGeometry::fromSize(
        {1000, 700}, LayoutSnapshot({.pageWidthMM = 99999, .pageHeightMM = 500}));
    const QList<LayoutPreviewTick> thinned = wide.ticksAcross(10, 1);
    ASSERT_GE(thinned.size(), 2);
    EXPECT_GE(thinned[1].pixel - thinned[0].pixel, 1.0);
    EXPECT_LE(thinned.size(), 1000);
    EXPECT_DOUBLE_EQ(std::fmod(thinned[1].positionMM, 10), 0);

    // A needle of a sheet, far taller than the canvas, still gets a bounded list.
    const auto needle = LayoutPreviewGeometry::fromSize(
        {1000, 700}, LayoutSnapshot({.pageWidthMM = 0.02, .pageHeightMM = 1e12}));
    EXPECT_LE(needle.ticksDown(10, 1).size(), 10001);
}

TEST(LayoutPreviewValues, RotationUnitsAndResizeAspect) {
    const std::pair<qint64, int> rotations[] = {
        {0, 0}, {-90, 270}, {450, 90}, {-720, 0}, {359, 359}};
    for (const auto& [stored, normal] : rotations) {
        EXPECT_EQ(layoutPreviewRotation(stored), normal) << stored;
        EXPECT_EQ(layoutPreviewRotationSwapsAxes(stored), normal == 90 || normal == 270) << stored;
    }

    const LayoutSnapshot imperial({.unitSystem = "imperial"});
    const LayoutSnapshot metric({.unitSystem = "metric"});
    EXPECT_TRUE(layoutPreviewShowsInches("imperial", metric));
    EXPECT_FALSE(layoutPreviewShowsInches("metric", imperial));
    EXPECT_TRUE(layoutPreviewShowsInches("", imperial));
    EXPECT_FALSE(layoutPreviewShowsInches("furlongs", metric));

    struct AspectCase {
        LayoutSnapshot::Values layout;
        double aspect;
    };
    const AspectCase aspects[] = {
        {{.imageWidthMM = 30, .imageHeightMM = 10, .imageSourceAspectRatio = 2}, 2},
        {{.imageRotationDegrees = 90, .imageSourceAspectRatio = 2}, 0.5},
        {{.imageRotationDegrees = -90, .imageSourceAspectRatio = 2}, 0.5},
        {{.imageWidthMM = 30, .imageHeightMM = 10, .imageSourceAspectRatio = 0}, 3},
        {{.imageWidthMM = 30, .imageHeightMM = 0, .imageSourceAspectRatio = kNaN}, 1},
    };
    for (const AspectCase& c : aspects) {
        EXPECT_DOUBLE_EQ(layoutPreviewResizeAspect(LayoutSnapshot(c.layout)), c.aspect);
    }
}

}  // namespace
}  // namespace vesk::workspace
