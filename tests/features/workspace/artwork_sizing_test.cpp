// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/logic/artwork_sizing.h"

#include <gtest/gtest.h>

namespace vesk::workspace {
namespace {

using Layout = records::LayoutSnapshot::Values;

// A 1000 × 1000 mm page with the artwork at its corner, 100 × 100 mm, from a 2:1 source.
ArtworkSizing with(void (*change)(Layout&) = nullptr) {
    // Fields not named here keep their defaults. The stored size is square while the source is
    // 2:1, so a result of 100 × 50 shows that the source ratio was used and not the current size.
    Layout layout{.pageWidthMM = 1000,
                  .pageHeightMM = 1000,
                  .imageWidthMM = 100,
                  .imageHeightMM = 100,
                  .imageSourceAspectRatio = 2};
    // The change is a plain function pointer, so the lambdas passed in must capture nothing.
    if (change) {
        change(layout);
    }
    return ArtworkSizing(records::LayoutSnapshot(layout));
}

const ArtworkSizing kLarge = with();

// Presence is compared before the values, because a side left empty means it is not changed, which
// differs from a side set to 0. The assertions end this helper early, so an empty side is not
// dereferenced.
void expectSame(const ArtworkSizeChange& got, const ArtworkSizeChange& expected) {
    ASSERT_EQ(got.widthMM.has_value(), expected.widthMM.has_value());
    ASSERT_EQ(got.heightMM.has_value(), expected.heightMM.has_value());
    if (got.widthMM) {
        EXPECT_DOUBLE_EQ(*got.widthMM, *expected.widthMM);
    }
    if (got.heightMM) {
        EXPECT_DOUBLE_EQ(*got.heightMM, *expected.heightMM);
    }
}

TEST(ArtworkSizingTest, AnEnteredSideAndWhatTheLockMakesOfIt) {
    struct Case {
        const char* name;
        ArtworkSizing sizing;
        bool width;  // the width was entered, else the height
        double entry;
        bool keepAspect;
        ArtworkSizeChange expected;
    };
    // The ratio is width over height as it stands on the page. Upright, a width of 100 gives 100 /
    // 2 = 50; turned by 90 degrees the sides swap and it gives 100 × 2 = 200. Turns are taken
    // modulo 360, so -90 acts as 270 and 540 as 180, which leaves the ratio alone.
    const Case cases[] = {
        {"ratio 2, upright", kLarge, true, 100, true, {100, 50}},
        {"ratio 2, on its side",
         with([](auto& s) { s.imageRotationDegrees = 90; }),
         true,
         100,
         true,
         {100, 200}},
        {"on its side, -90 is 270",
         with([](auto& s) { s.imageRotationDegrees = -90; }),
         false,
         100,
         true,
         {50, 100}},
        {"upside down keeps the ratio",
         with([](auto& s) { s.imageRotationDegrees = 540; }),
         true,
         100,
         true,
         {100, 50}},
        {"the height runs out of page: width follows the ratio",
         with([](auto& s) {
             // On its side, a width of 100 asks for a height of 200, but the page has 150. The
             // height is cut to 150 and the width is worked back from it, 150 / 2 = 75, so the
             // ratio survives the limit.
             s.imageRotationDegrees = 90;
             s.pageHeightMM = 150;
         }),
         true,
         100,
         true,
         {75, 150}},
        {"height entered, the width runs out of page",
         with([](auto& s) { s.pageWidthMM = 60; }),
         false,
         50,
         true,
         {60, 30}},
        {"the room is measured from the corner",
         with([](auto& s) {
             // The room is the page minus the corner: 1000 - 900 leaves 100 of the 500 entered.
             // The height stays empty without the lock, although only 20 mm remain below the
             // corner. In the last case 1000 - 1200 is negative and counts as no room, so both
             // sides become 0.
             s.imageXMM = 900;
             s.imageYMM = 980;
         }),
         true,
         500,
         false,
         {.widthMM = 100}},
        {"without the lock one side alone", kLarge, false, 70, false, {.heightMM = 70}},
        {"a negative entry is 0", kLarge, true, -5, false, {.widthMM = 0}},
        {"no source ratio: the current size's",
         with([](auto& s) {
             // With no source ratio the current size supplies one, here 40 / 20 = 2.
             s.imageSourceAspectRatio = 0;
             s.imageWidthMM = 40;
             s.imageHeightMM = 20;
         }),
         true,
         100,
         true,
         {100, 50}},
        {"no ratio at all: square",
         with([](auto& s) {
             // With neither a source ratio nor a size to derive one from, an entered side is
             // copied to the other.
             s.imageSourceAspectRatio = 0;
             s.imageWidthMM = 0;
             s.imageHeightMM = 0;
         }),
         true,
         100,
         true,
         {100, 100}},
        {"a ratio of 0.01 or less leaves the lock out",
         with([](auto& s) {
             // 0.02 / 10 gives 0.002, too small to serve as a ratio, so the entry is handled as if
             // the lock were off and the height is left untouched.
             s.imageSourceAspectRatio = 0;
             s.imageWidthMM = 0.02;
             s.imageHeightMM = 10;
         }),
         true,
         100,
         true,
         {.widthMM = 100}},
        {"artwork past the page edge has no room",
         with([](auto& s) { s.imageXMM = 1200; }),
         true,
         100,
         true,
         {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectSame(c.width ? c.sizing.widthEntered(c.entry, c.keepAspect)
                           : c.sizing.heightEntered(c.entry, c.keepAspect),
                   c.expected);
    }
}

TEST(ArtworkSizingTest, RestoringTheRatioWhenTheLockGoesOn) {
    struct Case {
        const char* name;
        ArtworkSizing sizing;
        // Empty when there is nothing to restore, which is not the same as a change whose sides
        // are both unset.
        std::optional<ArtworkSizeChange> expected;
    };
    // The width leads and is limited first: with the corner at 950 it shrinks to 50 and the height
    // follows as 25. The height is limited next: on a page 30 high the wanted 50 becomes 30, and
    // the width is recomputed as 60.
    const Case cases[] = {
        {"the width stays, the height follows", kLarge, ArtworkSizeChange{100, 50}},
        {"on its side", with([](auto& s) { s.imageRotationDegrees = 270; }),
         ArtworkSizeChange{100, 200}},
        {"the width is brought into its room", with([](auto& s) { s.imageXMM = 950; }),
         ArtworkSizeChange{50, 25}},
        {"too tall for the page: the height limits, the width follows",
         with([](auto& s) { s.pageHeightMM = 30; }), ArtworkSizeChange{60, 30}},
        {"no source ratio and no size: nothing", with([](auto& s) {
             // Unlike an entered side, which falls back to a square, restoring has no new value to
             // start from and returns nothing. A width of 0.01 is likewise too small to start
             // from, even though the source ratio is known.
             s.imageSourceAspectRatio = 0;
             s.imageWidthMM = 0;
             s.imageHeightMM = 0;
         }),
         std::nullopt},
        {"no width: nothing", with([](auto& s) { s.imageWidthMM = 0.01; }), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ArtworkSizeChange> got = c.sizing.withRestoredAspect();
        // Asserted first, so that both sides are known to hold a value when they are dereferenced
        // below.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            expectSame(*got, *c.expected);
        }
    }
}

}  // namespace
}  // namespace vesk::workspace
