// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/logic/layout_preview_interaction.h"

#include <gtest/gtest.h>

namespace vesk::workspace {
namespace {

using H = LayoutPreviewHandle;
using records::LayoutSnapshot;

// 100 mm from the sheet's top-left corner, 50 × 50 mm: about 64 px a side at 1.276 px/mm.
LayoutSnapshot::Values artwork(bool mirrored = false) {
    // x 100 counts from the left when plain and from the right when mirrored, so the mirrored cell
    // spans 185 … 235 mm from the sheet's left edge. The aspect lock is off here; a test that
    // needs it switches it on in its own copy.
    return {.pageWidthMM = 335,
            .pageHeightMM = 500,
            .imageXMM = 100,
            .imageYMM = 100,
            .imageWidthMM = 50,
            .imageHeightMM = 50,
            .effectiveMirrorHorizontal = mirrored,
            .keepAspectRatio = false,
            .layoutRepeatMode = "single"};
}

// The canvas is the same for each test, which fixes the numbers: the sheet starts at about (286.3,
// 41) px and is 427.5 × 638 px, so the plain artwork's cell starts at about (413.9, 168.6).
LayoutPreviewGeometry geometryOf(const LayoutSnapshot::Values& values) {
    return LayoutPreviewGeometry::fromSize({1000, 700}, LayoutSnapshot(values));
}

// Compares millimetres, not pixels. The tolerance absorbs the rounding of a trip from millimetres
// to pixels and back.
void expectRect(const LayoutPreviewRect& actual, const LayoutPreviewRect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-6);
    EXPECT_NEAR(actual.y, expected.y, 1e-6);
    EXPECT_NEAR(actual.width, expected.width, 1e-6);
    EXPECT_NEAR(actual.height, expected.height, 1e-6);
}

TEST(LayoutPreviewHits, TopmostAreaWinsAndTheSeamsBetweenCornersAndEdgesHitNoHandle) {
    const LayoutPreviewGeometry g = geometryOf(artwork());
    const QRectF cell = g.selectedRect();
    // The points below are offsets from the computed edges, so the table reads as pixel distances
    // and doesn't depend on where the sheet lies on the canvas.
    const double l = cell.left();
    const double t = cell.top();
    const double r = cell.right();
    const double b = cell.bottom();
    const double cx = cell.center().x();
    const double cy = cell.center().y();
    // An empty handle stands for a point that hits no area at all, which differs from the cell's
    // own area, move.
    struct HitCase {
        const char* name;
        QPointF at;
        std::optional<H> handle;
    };
    // At about 64 px a side the centre is some 32 px from each edge, well out of reach of the 7 px
    // corners, so the points at cx and cy test an edge or the cell alone.
    const HitCase cases[] = {
        {"inside", {cx, cy}, H::move},
        {"on the top-left corner", {l, t}, H::topLeft},
        {"corner reaches 7 px out", {l - 6.9, t - 6.9}, H::topLeft},
        {"beyond the corner", {l - 7.1, t}, std::nullopt},
        {"corner over the edge inside the cell", {l + 6, t + 4}, H::topLeft},
        // The edges start 8 px in, the corners end 7 px in: a 1 px seam with no handle.
        {"seam above the cell", {l + 7.5, t - 2}, std::nullopt},
        {"seam inside the cell moves", {l + 7.5, t + 2}, H::move},
        {"top edge", {l + 8, t - 2}, H::top},
        {"top edge reaches 5 px out", {cx, t - 4.9}, H::top},
        {"above the top edge", {cx, t - 5.1}, std::nullopt},
        {"top-right corner", {r + 3, t - 3}, H::topRight},
        {"left edge", {l - 4, cy}, H::left},
        {"right edge inside the cell", {r - 4, cy}, H::right},
        {"bottom-left corner", {l, b}, H::bottomLeft},
        {"bottom edge", {cx, b + 4}, H::bottom},
        {"seam right of the bottom edge", {r - 7.5, b + 2}, std::nullopt},
        {"bottom-right corner", {r + 6, b + 6}, H::bottomRight},
        {"off the artwork", {10, 10}, std::nullopt},
    };
    for (const HitCase& c : cases) {
        EXPECT_EQ(layoutPreviewHitTest(g, c.at), c.handle) << c.name;
    }
    // Nine areas, the cell lowest.
    const QList<LayoutPreviewHitArea> areas = layoutPreviewHitAreas(g);
    // Stops the test on a wrong count, because first() must not be called on an empty list.
    ASSERT_EQ(areas.size(), 9);
    // List order is stacking order: the cell comes first so that the handles overlapping it win.
    // Moved to the end, it would swallow their inner halves.
    EXPECT_EQ(areas.first(), (LayoutPreviewHitArea{H::move, cell}));
}

// 5 mm are 6.38 px, and 6.38 - 2 × 8 is negative, so the width has to be clamped at 0. The middle
// lies 3.19 px from both corners, within reach of each.
TEST(LayoutPreviewHits, EdgesOfANarrowCellShrinkToNothingAndItsCornersOverlap) {
    LayoutSnapshot::Values narrow = artwork();
    narrow.imageWidthMM = 5;  // about 6 px: less than the two 8 px insets
    const LayoutPreviewGeometry g = geometryOf(narrow);
    const QRectF cell = g.selectedRect();
    EXPECT_EQ(layoutPreviewHitAreas(g)[2].rect.width(), 0);  // top
    // Both top corners cover the middle; the one stacked later wins.
    EXPECT_EQ(layoutPreviewHitTest(g, {cell.center().x(), cell.top() - 3}), H::topRight);
    // The top-right corner reaches only about 0.6 px past the cell's left edge, so 3 px out the
    // top-left one is hit alone.
    EXPECT_EQ(layoutPreviewHitTest(g, {cell.left() - 3, cell.top() - 3}), H::topLeft);
}

// Rectangles and delta are pixels counted from the sheet's corner, delta is the whole way from the
// press, and aspect is width ÷ height.
struct ResizeCase {
    const char* name;
    H handle;
    QRectF start;
    QPointF delta;
    bool keepAspect;
    double aspect;
    QRectF expected;
};

// GoogleTest finds this by argument lookup and prints the row's name instead of its raw bytes.
void PrintTo(const ResizeCase& c, std::ostream* os) {
    *os << c.name;
}

// A 400 × 600 px sheet; sheet-relative pixels.
const QSizeF kSheet(400, 600);
// Its 80 × 40 already has the 2:1 aspect used below, so a locked resize starts without a jump. It
// leaves 220 px of sheet to the right and 460 px below.
const QRectF kStart(100, 100, 80, 40);

// Locked rows follow from one leading side. Top-left by (-40, -5): the width grows to 120, the
// height follows to 60, and the corner at (180, 140) stays, giving (60, 80). Limits shrink both
// sides together: top-right by 300 asks for 380 × 190, but only 140 px lie above the fixed bottom,
// so it ends at 280 × 140. An edge grows both ways from the centre line, so twice the distance to
// the nearer sheet edge is its limit: centred at y 30, the height stops at 60.
const ResizeCase kResizeCases[] = {
    {"free corner moves both edges on their own",
     H::bottomRight,
     kStart,
     {30, -10},
     false,
     2,
     {100, 100, 110, 30}},
    {"free left edge stops 8 px short of the right",
     H::left,
     kStart,
     {200, 0},
     false,
     2,
     {172, 100, 8, 40}},
    {"free top edge stops at the sheet", H::top, kStart, {0, -500}, false, 2, {100, 0, 80, 140}},
    {"free right edge stops at the sheet",
     H::right,
     kStart,
     {1000, 5},
     false,
     2,
     {100, 100, 300, 40}},
    {"free bottom edge keeps 8 px", H::bottom, kStart, {0, -100}, false, 2, {100, 100, 80, 8}},
    {"free top-right corner", H::topRight, kStart, {-20, 10}, false, 2, {100, 110, 60, 30}},
    // Locked: the larger movement leads, the opposite corner stays.
    {"locked top-left, width leads", H::topLeft, kStart, {-40, -5}, true, 2, {60, 80, 120, 60}},
    {"locked bottom-right, height leads",
     H::bottomRight,
     kStart,
     {5, 30},
     true,
     2,
     {100, 100, 140, 70}},
    {"locked bottom-left stops at the sheet's left",
     H::bottomLeft,
     kStart,
     {-300, 0},
     true,
     2,
     {0, 100, 180, 90}},
    {"locked top-right limited by the room above",
     H::topRight,
     kStart,
     {300, 0},
     true,
     2,
     {100, 0, 280, 140}},
    {"locked corner never below 8 px",
     H::bottomRight,
     kStart,
     {-500, 0},
     true,
     2,
     {100, 100, 16, 8}},
    // Edges: the other side follows about the centre line.
    {"locked right edge grows about the centre line",
     H::right,
     {100, 280, 80, 40},
     {40, 0},
     true,
     2,
     {100, 270, 120, 60}},
    {"locked right edge limited by the nearer sheet edge",
     H::right,
     {100, 10, 80, 40},
     {200, 0},
     true,
     2,
     {100, 0, 120, 60}},
    {"locked top edge", H::top, kStart, {0, -20}, true, 2, {80, 80, 120, 60}},
    {"locked left edge", H::left, kStart, {-20, 0}, true, 2, {80, 95, 100, 50}},
    {"locked bottom edge limited by the width",
     H::bottom,
     kStart,
     {0, 400},
     true,
     2,
     {0, 100, 280, 140}},
    // A non-positive aspect falls back to the free resize.
    {"lock without an aspect", H::bottomRight, kStart, {30, -10}, true, 0, {100, 100, 110, 30}},
    {"move is no resize", H::move, kStart, {30, 30}, true, 2, kStart},
};

class ResizeTest : public testing::TestWithParam<ResizeCase> {};

TEST_P(ResizeTest, NewRectangle) {
    const ResizeCase& c = GetParam();
    const QRectF r =
        layoutPreviewResize(c.handle, c.start, kSheet, c.delta, c.keepAspect, c.aspect);
    EXPECT_NEAR(r.left(), c.expected.left(), 1e-9);
    EXPECT_NEAR(r.top(), c.expected.top(), 1e-9);
    EXPECT_NEAR(r.width(), c.expected.width(), 1e-9);
    EXPECT_NEAR(r.height(), c.expected.height(), 1e-9);
}

// Test numbers follow the order of the table, so a row inserted in the middle renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(Handles, ResizeTest, testing::ValuesIn(kResizeCases));

TEST(LayoutPreviewRectOnSheet, KeepsTheSizeAtTheEdgesAndCountsMirroredFromTheRight) {
    const LayoutPreviewGeometry plain = geometryOf(artwork());
    const LayoutPreviewGeometry mirrored = geometryOf(artwork(true));
    const double s = plain.scale();
    const double sx = plain.sheetRect().width();
    const double sy = plain.sheetRect().height();
    // Starts 30 px beyond the right edge. The position gives way and the size stays: x becomes 335
    // - 50 = 285 mm, which counted from the right is 335 - 285 - 50 = 0.
    const QRectF pastRight(sx + 30, 10 * s, 50 * s, 50 * s);
    expectRect(layoutPreviewRectOnSheet(plain, pastRight), {335 - 50, 10, 50, 50});
    expectRect(layoutPreviewRectOnSheet(mirrored, pastRight), {0, 10, 50, 50});
    expectRect(layoutPreviewRectOnSheet(plain, QRectF(-20, -20, 50 * s, 50 * s)), {0, 0, 50, 50});
    // Larger than the sheet: the sheet's size; smaller than 8 px: 8 px.
    expectRect(layoutPreviewRectOnSheet(plain, QRectF(0, 0, sx * 2, 2)), {0, 0, 335, 8 / s});
    // The width of 10 px is above the 8 px minimum, so only the height is clamped.
    EXPECT_NEAR(layoutPreviewRectOnSheet(plain, QRectF(0, 0, 10, sy * 3)).height, 500, 1e-9);
}

TEST(LayoutPreviewDrag, StartsAfterTwoPixelsAndCommitsOnlyWhatMoved) {
    const LayoutPreviewGeometry g = geometryOf(artwork());
    const QPointF centre = g.selectedRect().center();
    const double s = g.scale();
    // One object serves all the gestures below, so each release must leave nothing behind for the
    // next press.
    LayoutPreviewDrag drag;

    // Off the handles nothing is armed: the view pans.
    EXPECT_FALSE(drag.press({5, 5}, g));
    EXPECT_FALSE(drag.move({50, 50}, g));
    EXPECT_FALSE(drag.release());

    // A click without motion commits nothing.
    ASSERT_TRUE(drag.press(centre, g));
    EXPECT_EQ(drag.handle(), H::move);
    EXPECT_FALSE(drag.move(centre + QPointF(1, 1), g));
    EXPECT_FALSE(drag.isDragging());
    // release() tells whether there is something to commit: true only once a move has passed the
    // slop.
    EXPECT_FALSE(drag.release());

    // Once past the slop the artwork follows the whole way from the press.
    ASSERT_TRUE(drag.press(centre, g));
    EXPECT_FALSE(drag.move(centre + QPointF(1.9, 0), g));
    // The first 2 px aren't deducted: 100 px ÷ 1.276 = 78.4 mm, so x goes from 100 to 178.4 mm.
    const std::optional<LayoutPreviewRect> moved = drag.move(centre + QPointF(100, 0), g);
    ASSERT_TRUE(moved);
    expectRect(*moved, {100 + 100 / s, 100, 50, 50});
    // Back within the slop it still follows: the drag has started.
    ASSERT_TRUE(drag.move(centre + QPointF(1, 0), g));
    // Repeating the same position gives the same rectangle, since the offset is taken from the
    // press and not added to the last result.
    EXPECT_NEAR(drag.move(centre + QPointF(1, 0), g)->x, 100 + 1 / s, 1e-9);
    EXPECT_TRUE(drag.release());
    // The first release disarmed the drag, so a second one can't commit the same change twice.
    EXPECT_FALSE(drag.release());
    EXPECT_FALSE(drag.isArmed());
}

TEST(LayoutPreviewDrag, MirroredMovesAndRotatedLockedResizes) {
    // Mirrored, x counts from the right: dragging right makes it smaller.
    const LayoutPreviewGeometry mirrored = geometryOf(artwork(true));
    LayoutPreviewDrag drag;
    ASSERT_TRUE(drag.press(mirrored.selectedRect().center(), mirrored));
    const auto moved = drag.move(mirrored.selectedRect().center() + QPointF(100, 0), mirrored);
    ASSERT_TRUE(moved);
    // The same 100 px as a plain drag, with the sign turned: 100 - 78.4 = 21.6 mm.
    EXPECT_NEAR(moved->x, 100 - 100 / mirrored.scale(), 1e-9);
    // Ends this gesture before the object is pressed again with another geometry.
    drag.release();

    // Turned by 90°, a 2:1 source stands 1:2 on the sheet, and the lock keeps that.
    LayoutSnapshot::Values turned = artwork();
    turned.imageRotationDegrees = 90;
    turned.keepAspectRatio = true;
    turned.imageSourceAspectRatio = 2;
    // 25 × 50 mm matches the turned aspect of 0.5, so the lock has nothing to correct at the
    // start.
    turned.imageWidthMM = 25;
    turned.imageHeightMM = 50;
    const LayoutPreviewGeometry g = geometryOf(turned);
    ASSERT_TRUE(drag.press(g.selectedRect().bottomRight(), g));
    EXPECT_EQ(drag.handle(), H::bottomRight);
    // 25 mm doubles the width while 3 px add under 5 % to the height, so the width leads: 50 ÷ 0.5
    // = 100 mm high, and the 3 px have no effect.
    const auto resized = drag.move(g.selectedRect().bottomRight() + QPointF(25 * g.scale(), 3), g);
    ASSERT_TRUE(resized);
    expectRect(*resized, {100, 100, 50, 100});
}

}  // namespace
}  // namespace vesk::workspace
