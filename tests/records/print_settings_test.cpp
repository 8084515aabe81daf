// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "records/print_settings.h"

#include <gtest/gtest.h>

#include "records/layout_snapshot.h"

namespace vesk::records {
namespace {

// The field list writes defaults as the engine's slots hold them; the kinds that differ here
// must turn them into the values they stand for.
TEST(PrintSettingsTest, DefaultsWrittenInTheEngineFormReadAsTheirValues) {
    const PrintSettings s;
    EXPECT_TRUE(s.bidirectionalPrinting);     // "Bidirectional"
    EXPECT_TRUE(s.channelMapping.isEmpty());  // "", not one empty name
    EXPECT_EQ(s.inputSlot, "Rear");
    EXPECT_EQ(s.whiteChokeMM, 0.3);
}

TEST(PrintSettingsTest, EffectiveMirrorFollowsTheUserMirrorOnlyWhenNotGiven) {
    EXPECT_TRUE(PrintSettings({.imageMirrorHorizontal = true}).effectiveMirrorHorizontal);
    EXPECT_FALSE(PrintSettings({.imageMirrorHorizontal = true, .effectiveMirrorHorizontal = false})
                     .effectiveMirrorHorizontal);
    EXPECT_TRUE(PrintSettings({.effectiveMirrorHorizontal = true}).effectiveMirrorHorizontal);
}

TEST(PrintSettingsTest, SnapshotCarriesTheEffectiveMirrorNotTheUserChoice) {
    const PrintSettings mirrored(
        {.imageMirrorHorizontal = true, .effectiveMirrorHorizontal = true});
    const PrintSettings plain({.imageMirrorHorizontal = false, .effectiveMirrorHorizontal = true});
    EXPECT_EQ(mirrored.layoutSnapshot(), plain.layoutSnapshot());

    const PrintSettings spaced({.layoutArraySpacingMM = 2});
    EXPECT_FALSE(PrintSettings().layoutSnapshot() == spaced.layoutSnapshot());
}

}  // namespace
}  // namespace vesk::records
