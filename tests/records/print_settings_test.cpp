// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "records/print_settings.h"

#include <gtest/gtest.h>

#include "records/layout_snapshot.h"

namespace vesk::records {
namespace {

TEST(PrintSettingsTest, DefaultsOfARecordBuiltWithoutArguments) {
    const PrintSettings s;
    EXPECT_EQ(s.driverProfileId, "");
    EXPECT_EQ(s.printerDriver, "");
    EXPECT_EQ(s.inputSlot, "Rear");
    EXPECT_EQ(s.mediaType, "Plain");
    EXPECT_EQ(s.quality, "Normal");
    EXPECT_EQ(s.ditherAlgorithm, "Adaptive");
    EXPECT_TRUE(s.bidirectionalPrinting);
    EXPECT_EQ(s.weave, "Auto");
    EXPECT_EQ(s.whitePlateMode, "AnyColoredPixel");
    EXPECT_FALSE(s.removeWhiteBackground);
    EXPECT_EQ(s.whiteBackgroundThreshold, 240);
    for (double density : {s.colorDensity, s.whiteDensity, s.cyanDensity, s.magentaDensity,
                           s.yellowDensity, s.blackDensity, s.brightness, s.contrast, s.saturation,
                           s.gamma, s.escIFeatherEdge, s.imageSourceAspectRatio}) {
        EXPECT_EQ(density, 1.0);
    }
    EXPECT_EQ(s.renderingIntent, "perceptual");
    EXPECT_TRUE(s.blackPointCompensation);
    EXPECT_EQ(s.whiteChokeMM, 0.3);
    EXPECT_EQ(s.autoHeadCleanWhiteAreaMM2, 1000000);
    EXPECT_EQ(s.pageWidthMM, 0.0);
    EXPECT_EQ(s.maxPageWidthMM, 335.0);
    EXPECT_EQ(s.unitSystem, "metric");
    EXPECT_FALSE(s.imageMirrorHorizontal);
    EXPECT_TRUE(s.keepAspectRatio);
    EXPECT_FALSE(s.effectiveMirrorHorizontal);
    EXPECT_EQ(s.layoutRepeatMode, "single");
    EXPECT_EQ(s.layoutArrayColumns, 1);
    EXPECT_EQ(s.layoutArrayRows, 1);
    EXPECT_EQ(s.previewPlane, "color");
    EXPECT_FALSE(s.layoutRepeatOverflow);
    EXPECT_FALSE(s.autoMirrorByLayerOrder);
    EXPECT_EQ(s.effectiveLayerOrder, "WhiteOverColor");
    EXPECT_EQ(s.layerOrder, "WhiteOverColor");
    EXPECT_EQ(s.printContentMode, "WhiteAndColor");
    EXPECT_EQ(s.printNozzles, 0);
    EXPECT_EQ(s.baseDpiX, 0);
    EXPECT_TRUE(s.channelMapping.isEmpty());
    EXPECT_EQ(s.printChannelCount, 0);
    EXPECT_EQ(s.channelMappingWarning, "");
}

TEST(PrintSettingsTest, EffectiveMirrorFollowsTheUserMirrorOnlyWhenNotGiven) {
    EXPECT_TRUE(PrintSettings({.imageMirrorHorizontal = true}).effectiveMirrorHorizontal);
    EXPECT_FALSE(PrintSettings({.imageMirrorHorizontal = true, .effectiveMirrorHorizontal = false})
                     .effectiveMirrorHorizontal);
    EXPECT_TRUE(PrintSettings({.effectiveMirrorHorizontal = true}).effectiveMirrorHorizontal);
}

TEST(PrintSettingsTest, CopyIsEqualAndSharesNothingWithItsSource) {
    PrintSettings source({.inputSlot = "Roll",
                          .imageMirrorHorizontal = true,
                          .effectiveMirrorHorizontal = false,
                          .layoutArrayColumns = 4,
                          .channelMapping = {"C", "M"},
                          .printChannelCount = 6});
    source.driverProfileId = "profile-a";

    PrintSettings copy = source.copy();
    EXPECT_EQ(copy, source);
    EXPECT_FALSE(copy.effectiveMirrorHorizontal);
    EXPECT_EQ(copy.driverProfileId, "profile-a");

    copy.channelMapping.append("Y");
    copy.inputSlot = "Front";
    EXPECT_EQ(source.channelMapping, QStringList({"C", "M"}));
    EXPECT_EQ(source.inputSlot, "Roll");
    EXPECT_NE(copy, source);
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
