// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The logo's tap count and the open-source notices: what the build put in, how the catalogue
// is collected and how it is searched.
#include <gtest/gtest.h>

#include "features/about/logic/about_click_sequence.h"
#include "features/about/logic/license_catalog.h"
#include "support/fake_scheduler.h"

namespace vesk::test {
namespace {

using about::AboutClickAction;
using about::AboutClickSequence;
using about::LicenseCatalog;
using about::LicenseRegistryEntry;
using about::NativeLicenseNotice;
using std::chrono::milliseconds;

// Taps with the given gaps before each one (the first gap is ignored); answers the 1-based
// numbers of the taps that asked for the fine scan.
QList<int> tapsThatTrigger(const QList<int>& gapsMs) {
    // Time moves only through this fake clock, which the sequence reads as its own, so gaps of
    // seconds cost the test nothing. The clock advances before the tap, and so the first gap has
    // no earlier tap to be measured from.
    FakeScheduler clock;
    AboutClickSequence taps(clock);
    QList<int> triggered;
    for (qsizetype i = 0; i < gapsMs.size(); ++i) {
        clock.advance(milliseconds(gapsMs[i]));
        if (taps.registerClick() == AboutClickAction::triggerFineScan) {
            // The loop goes on after a trigger, so one run can report several taps.
            triggered << static_cast<int>(i + 1);
        }
    }
    return triggered;
}

// The pause limit is inclusive: a gap of 2000 ms carries the count on, one of 2001 ms does not.
TEST(AboutClickSequenceTest, TheTenthQuickTapTriggersAndALongPauseStartsAgain) {
    const auto repeated = [](int count, int gap) { return QList<int>(count, gap); };
    EXPECT_EQ(tapsThatTrigger(repeated(10, 1900)), QList<int>{10});
    EXPECT_EQ(tapsThatTrigger(repeated(9, 1900)), QList<int>{});
    EXPECT_EQ(tapsThatTrigger(repeated(10, 2000)), QList<int>{10});  // exactly 2 s still counts
    // Each tap comes too late for the one before and counts as the first again, so ten taps never
    // get past a count of one.
    EXPECT_EQ(tapsThatTrigger(repeated(10, 2001)), QList<int>{});
    // A pause of 2.5 s before the fifth tap: ten more from there.
    QList<int> paused = repeated(4, 100) + QList<int>{2500} + repeated(9, 100);
    // The four early taps are lost and the fifth counts as one, so the tenth of the new run is tap
    // 4 + 10 = 14.
    EXPECT_EQ(tapsThatTrigger(paused), QList<int>{14});
    // After a trigger the count starts over.
    EXPECT_EQ(tapsThatTrigger(repeated(20, 10)), (QList<int>{10, 20}));
}

// The registry is out of order and names Qt in two entries, once together with zlib, so both the
// sorting and the merging into one row have something to do.
LicenseCatalog sample() {
    const QList<NativeLicenseNotice> notices{
        {"THIRD_PARTY_NOTICES.md", "## libfoo\nPermission is hereby granted (MIT)", false}};
    const QList<LicenseRegistryEntry> registry{
        {{"zlib", "Qt"}, {"zlib License", "Permission is granted"}},
        {{"qcoro"}, {"The MIT License"}},
        {{"Qt"}, {"LGPL-3.0"}},
        {{"abc"}, {"BSD"}},
    };
    // The function is found through the namespace of its argument types, which is why it needs no
    // using line above.
    return collectLicenses(notices, registry);
}

QStringList names(const QList<about::LicenseListEntry>& entries) {
    QStringList result;
    for (const auto& entry : entries) {
        result << entry.name();
    }
    return result;
}

TEST(LicenseCatalogTest, OneRowPerPackageSortedByCharacterCodeWithItsTextsInRegistryOrder) {
    const LicenseCatalog catalog = sample();
    // Comparing by character code puts capitals before small letters, so Qt stands ahead of abc.
    EXPECT_EQ(names(catalog.packageNotices), (QStringList{"Qt", "abc", "qcoro", "zlib"}));
    // Paragraphs of one entry are parted by a blank line and each entry ends in a newline. Qt gets
    // the shared zlib entry first and its own after it, as the registry has them.
    EXPECT_EQ(catalog.packageNotices[0].text(),
              "zlib License\n\nPermission is granted\nLGPL-3.0\n");
    EXPECT_EQ(catalog.packageNotices[3].text(), "zlib License\n\nPermission is granted\n");
    ASSERT_EQ(catalog.nativeNotices.size(), 1);
    EXPECT_EQ(catalog.nativeNotices[0].name(), "THIRD_PARTY_NOTICES.md");
}

TEST(LicenseCatalogTest, SearchingMatchesNameOrTextInAnyCaseNativeNoticesFirst) {
    const LicenseCatalog catalog = sample();
    const QString unavailable = "Bundled license notices are unavailable";
    struct Case {
        const char* query;
        QStringList shown;
    };
    // Blanks around the query are dropped. "permission" finds Qt through the entry it shares with
    // zlib, "gpl-3" matches in the middle of LGPL-3.0, and "unavailable" finds nothing because the
    // sample's notice is not flagged so.
    const Case cases[] = {
        {"mit", {"THIRD_PARTY_NOTICES.md", "qcoro"}},
        {"  MIT \t", {"THIRD_PARTY_NOTICES.md", "qcoro"}},
        {"", {"THIRD_PARTY_NOTICES.md", "Qt", "abc", "qcoro", "zlib"}},
        {"QT", {"Qt"}},
        {"permission", {"THIRD_PARTY_NOTICES.md", "Qt", "zlib"}},
        {"unavailable", {}},
        {"gpl-3", {"Qt"}},
        {"nothing like it", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names(catalog.filtered(c.query, unavailable)), c.shown) << c.query;
    }
}

TEST(LicenseCatalogTest, AMissingNoticesFileIsARowThatItsReasonFinds) {
    // A file that can't be read gives one flagged notice, neither an exception nor an empty list,
    // so the operator still gets a row.
    const auto notices = about::AssetNativeLicenseRepository(":/no/such/file.md").loadNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].unavailable);
    EXPECT_EQ(notices[0].text, "");
    const LicenseCatalog catalog = collectLicenses(notices, {});
    const QString unavailable = "Bundled license notices are unavailable";
    EXPECT_EQ(names(catalog.filtered("are UNAVAILABLE", unavailable)),
              QStringList{"THIRD_PARTY_NOTICES.md"});
    // The reason is searched only as the caller passes it in. The row's name holds "NOTICES" but
    // not "license", so without that reason the query has nothing to match.
    EXPECT_TRUE(catalog.filtered("license", QString()).isEmpty());
}

TEST(LicenseCatalogTest, TheBuildShipsTheNoticesOfTheEngineAndTheApplicationsLibraries) {
    const auto notices = about::AssetNativeLicenseRepository().loadNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_FALSE(notices[0].unavailable);
    // The newline belongs to the heading looked for; without it a longer package name with the
    // same beginning would pass as well.
    for (const char* section : {"## libvips42\n", "## libzip4\n", "## libpoppler-glib8\n"}) {
        EXPECT_TRUE(notices[0].text.contains(section)) << section;
    }
    const LicenseCatalog catalog = collectLicenses(notices, about::bundledLicenseRegistry());
    // The names keep the order of the rows, so an index found in this list is valid in
    // packageNotices too.
    const QStringList packages = names(catalog.packageNotices);
    for (const char* package : {"libqt6core6", "libqt6widgets6", "libqcoro6core0",
                                "fonts-material-design-icons-iconfont"}) {
        EXPECT_TRUE(packages.contains(package)) << package;
    }
    // The Qt libraries share one copyright file and so one registry entry.
    EXPECT_EQ(catalog.packageNotices[packages.indexOf("libqt6core6")].text(),
              catalog.packageNotices[packages.indexOf("libqt6gui6")].text());
    // Equal texts alone would also be met by two empty ones; this shows that the shared text is a
    // licence.
    EXPECT_TRUE(catalog.packageNotices[packages.indexOf("libqt6core6")].text().contains("LGPL"));
}

}  // namespace
}  // namespace vesk::test
