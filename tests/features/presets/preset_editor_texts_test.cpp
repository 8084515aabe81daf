// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// What the editor writes for its errors, its Save As proposal and its ICC menu.
#include "features/presets/logic/preset_editor_texts.h"

#include <gtest/gtest.h>

#include "features/presets/logic/icc_profile_menu.h"
#include "l10n/app_strings.h"
#include "qstring_printer.h"

using namespace vesk;
using presets::IccProfileMenu;
using presets::PresetEditorError;
using records::IccProfileItem;
using Code = presets::PresetEditorErrorCode;

namespace {

// A fixed locale, so the expected sentences do not depend on the machine that runs the tests.
const l10n::AppStrings kEnglish = l10n::AppStrings::fromLocale(l10n::AppLocale("en"));

// A text is a common lead, the sentence of the code and then the detail after a space. An empty
// detail adds nothing, not even the space.
TEST(PresetEditorTextsTest, TheBandNamesTheCodeAndTheFailure) {
    struct Case {
        PresetEditorError error;
        QString text;
    };
    const std::vector<Case> cases = {
        {{Code::nameRequired, ""}, "Preset operation failed: A preset name is required."},
        {{Code::saveFailed, "save ink editor: disk full"},
         "Preset operation failed: Could not save the preset. save ink editor: disk full"},
        {{Code::iccProfileInUse, ""},
         "Preset operation failed: Replace this ICC in ink presets before deleting it."},
        // Engine texts lose their "error: " prefix.
        {{Code::deleteFailed, "error: busy"},
         "Preset operation failed: Could not delete the "
         "preset. busy"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(presets::presetEditorErrorText(c.error, kEnglish), c.text);
    }
}

// The name is trimmed first. A system preset then gets COPY appended unless its last word is
// already "copy" in any case; a user preset keeps the trimmed name.
TEST(PresetEditorTextsTest, ACopyOfASystemPresetIsProposedWithCopyAfterItsName) {
    struct Case {
        QString name;
        bool system;
        QString proposal;
    };
    // "  Glossy " is trimmed to "Glossy" and becomes "Glossy COPY". "Glossy CoPy" already ends in
    // the word and stays. "Glossycopy" has no space before it, so it does not count as marked and
    // gets the suffix.
    const std::vector<Case> cases = {
        {"Glossy", true, "Glossy COPY"},
        {"  Glossy ", true, "Glossy COPY"},
        {"Glossy copy", true, "Glossy copy"},
        {"Glossy CoPy", true, "Glossy CoPy"},
        {"Glossycopy", true, "Glossycopy COPY"},
        {"Glossy", false, "Glossy"},
        {" Mine ", false, "Mine"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(presets::saveAsProposal(c.name, c.system), c.proposal) << c.name.toStdString();
    }
}

TEST(PresetEditorTextsTest, TheIccMenuGroupsTheLibraryAndTellsTwinsApart) {
    // The two flags decide the group: the first marks a built-in profile, the second an imported
    // one. Foreign has neither and so must appear in neither group.
    const QList<IccProfileItem> library = {
        {"/res/icc/srgb_v4_preference.icc", "sRGB", true, false},
        {"/user/icc/ab12.icc", "sRGB", false, true},
        {"C:\\icc\\srgb.icm", "sRGB", true, false},
        {"/elsewhere/foreign.icc", "Foreign", false, false},
        {"/user/icc/film.icc", "Film", false, true},
    };
    const IccProfileMenu menu = IccProfileMenu::build(library, "/user/icc/film.icc", kEnglish);
    QStringList builtIn;
    for (const auto& entry : menu.builtIn) {
        builtIn << entry.displayName;
    }
    QStringList imported;
    for (const auto& entry : menu.imported) {
        // The star carries the check mark into the compared text, so one list verifies names,
        // order and selection.
        imported << entry.displayName + (entry.checked ? "*" : "");
    }
    // Twins get the start of their file name, at most eight characters here: srgb_v4_preference
    // gives "srgb_v4_", while srgb is short enough to stay whole. The second path uses
    // backslashes, so both separators have to be understood.
    EXPECT_EQ(builtIn, (QStringList{"sRGB (srgb_v4_)", "sRGB (srgb)"}));
    // A built-in and an imported profile of one name keep it.
    EXPECT_EQ(imported, (QStringList{"sRGB", "Film*"}));
    // The current path belongs to an imported entry, so it is a real selection and its plain name
    // serves as the label.
    ASSERT_TRUE(menu.selected);
    EXPECT_EQ(menu.currentLabel, "Film");
    EXPECT_FALSE(menu.legacy);

    struct Case {
        QList<IccProfileItem> library;
        QString path;
        QString label;
        bool legacy;
    };
    // A path that no group offers is legacy and is labelled with its file name, even when the
    // library lists it, as with Foreign. An empty path is not legacy; the label then falls back to
    // the general one.
    const std::vector<Case> cases = {
        {library, "/elsewhere/foreign.icc", "foreign.icc · Current ICC (import required)", true},
        {{}, "", "Output ICC", false},
        {{}, "C:\\profiles\\old.icm", "old.icm · Current ICC (import required)", true},
    };
    for (const Case& c : cases) {
        const IccProfileMenu other = IccProfileMenu::build(c.library, c.path, kEnglish);
        EXPECT_EQ(other.currentLabel, c.label);
        EXPECT_EQ(other.legacy, c.legacy);
        EXPECT_FALSE(other.selected);
    }
}

}  // namespace
