// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "records/preset_ref.h"

#include <gtest/gtest.h>

#include <QSet>

#include "core/errors.h"
#include "records/preset_editor_draft.h"
#include "support/thrown.h"

using namespace vesk;
using records::PresetOrigin;
using records::PresetRef;

namespace {

// Checks the "origin:id" text form of preset references and the copy rules of the editor drafts
// that hold them. The parse cases go through parsed(), which turns a reference or a format error
// into one string, so a single table can hold good and bad texts. The UUID here serves wherever a
// user reference is needed, since that origin accepts nothing else as an id. The draft tests start
// from printerDraft(), which builds a new value on each call, so no test sees another's changes.
const QString kUuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

// What parse() makes of a text: "origin id" for a reference, else the format error's message.
QString parsed(const QString& text) {
    // Only a format error becomes text; an exception of another type escapes and fails the test.
    try {
        const PresetRef ref = PresetRef::parse(text);
        return records::presetOriginName(ref.origin()) + ' ' + ref.id();
    } catch (const core::FormatException& error) {
        return error.message();
    }
}

// Texts that break two rules fix the order of the checks. "Other:" has an unknown origin and an
// empty id but reports the bad shape, so the shape comes before the origin. "user:../../x" is no
// UUID either, yet fails for its separators, so the general id rule comes before the UUID rule.
TEST(PresetRefTest, ParsesTheTextFormOrFailsWithTheFirstRuleItBreaks) {
    // The first colon ends the origin, so "driver:maker:x" has the id "maker:x". The last UUID row
    // still has 36 characters but lacks the first hyphen, so a check of the length alone would let
    // it through; the row ending in a newline guards against a match that ignores one at the end.
    const std::vector<std::pair<QString, QString>> cases = {
        {"system:ink-a", "system ink-a"},
        {"driver:maker:x", "driver maker:x"},
        {"user:" + kUuid, "user " + kUuid},
        {"user:" + kUuid.toUpper(), "user " + kUuid.toUpper()},
        {"system: spaced ", "system  spaced "},
        {"", "Invalid preset reference: "},
        {"system", "Invalid preset reference: system"},
        {":ink", "Invalid preset reference: :ink"},
        {"system:", "Invalid preset reference: system:"},
        {"System:ink", "Invalid preset reference origin: System:ink"},
        {" system:ink", "Invalid preset reference origin:  system:ink"},
        {"printer:ink", "Invalid preset reference origin: printer:ink"},
        {"Other:", "Invalid preset reference: Other:"},
        {"system:a/b", "Invalid preset reference id: system:a/b"},
        {"driver:a\\b", "Invalid preset reference id: driver:a\\b"},
        {"user:../../x", "Invalid preset reference id: user:../../x"},
        {"user:x", "Invalid user preset UUID: user:x"},
        {"user:" + kUuid + "0", "Invalid user preset UUID: user:" + kUuid + "0"},
        {"user:" + kUuid + "\n", "Invalid user preset UUID: user:" + kUuid + "\n"},
        {"user:0f8fad5b-d9cb-469f-a165-70867728950g",
         "Invalid user preset UUID: user:0f8fad5b-d9cb-469f-a165-70867728950g"},
        {"user:0f8fad5bd9cb-469f-a165-70867728950e0",
         "Invalid user preset UUID: user:0f8fad5bd9cb-469f-a165-70867728950e0"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parsed(text), expected) << text.toStdString();
    }
}

TEST(PresetRefTest, TheTextFormParsesBackToAnEqualReferenceThatHashesAlike) {
    const std::vector<PresetRef> refs = {PresetRef(PresetOrigin::user, kUuid),
                                         PresetRef(PresetOrigin::system, "q:fine"),
                                         PresetRef::driver("custom-tcp")};
    for (const PresetRef& ref : refs) {
        const PresetRef again = PresetRef::parse(ref.value());
        EXPECT_EQ(again, ref) << ref.value().toStdString();
        // Equal references must hash alike, or a QSet could hold both.
        EXPECT_EQ(qHash(again), qHash(ref));
    }
    EXPECT_EQ(PresetRef::driver("custom-tcp").value(), "driver:custom-tcp");
    EXPECT_NE(PresetRef(PresetOrigin::system, "a"), PresetRef(PresetOrigin::driver, "a"));
    // The named constructor applies the id rule too, and its message quotes the whole text form,
    // not the bare id.
    EXPECT_EQ(test::thrownMessage<core::FormatException>([] { PresetRef::driver("a/b"); }),
              "Invalid preset reference id: driver:a/b");
    EXPECT_EQ(QSet<PresetRef>({refs[1], PresetRef::parse("system:q:fine")}).size(), 1);
}

records::PrinterPresetEditorDraft printerDraft() {
    // Fields left out keep their defaults. The mirror test relies on this: the automatic mirror is
    // off until it is switched on.
    return {.ref = PresetRef(PresetOrigin::user, kUuid),
            .name = "Press",
            .driverRef = PresetRef::driver("d"),
            .lockedChannels = {2},
            .mirrorHorizontal = true,
            .layerOrder = "WhiteUnderColor"};
}

TEST(PresetDraftTest, TheAutomaticMirrorFollowsTheLayerOrder) {
    records::PrinterPresetEditorDraft draft = printerDraft();
    EXPECT_TRUE(draft.effectiveMirrorHorizontal());
    draft.allowAutoMirrorByLayerOrder = true;
    // With the automatic mirror on, "WhiteUnderColor" gives false although mirrorHorizontal is
    // still true.
    EXPECT_FALSE(draft.effectiveMirrorHorizontal());
    EXPECT_TRUE(draft.copyWith({.layerOrder = "WhiteOverColor"}).effectiveMirrorHorizontal());
}

TEST(PresetDraftTest, CopiesReplaceOnlyWhatTheyName) {
    const records::PrinterPresetEditorDraft draft = printerDraft();
    EXPECT_EQ(draft.copyWith({}), draft);
    const auto renamed = draft.copyWith({.name = "Other", .tcpPort = 9200});
    EXPECT_EQ(renamed.name, "Other");
    EXPECT_EQ(renamed.tcpPort, 9200);
    // Putting both fields back gives the original again, so no other field had changed. It also
    // shows that a port of 0 counts as a given value, not as one left out.
    EXPECT_EQ(renamed.copyWith({.name = "Press", .tcpPort = 0}), draft);

    // An identity without a reference keeps the reference and takes the source as it is.
    const PresetRef source(PresetOrigin::system, "base");
    const auto derived = draft.copyWith({.identity = records::DraftIdentity{source, std::nullopt}});
    EXPECT_EQ(derived.ref, draft.ref);
    EXPECT_EQ(derived.sourceRef, source);
    const PresetRef other(PresetOrigin::user, kUuid.toUpper());
    // The source is taken as it is here too: derived has one, and the nullopt clears it.
    const auto moved = derived.copyWith({.identity = records::DraftIdentity{std::nullopt, other}});
    EXPECT_EQ(moved.ref, other);
    EXPECT_EQ(moved.sourceRef, std::nullopt);

    const records::InkCalibrationDraft row{.driverId = "d", .resolution = "720", .gamma = 1};
    EXPECT_EQ(row.copyWith({.gamma = 2.2}),
              (records::InkCalibrationDraft{.driverId = "d", .resolution = "720", .gamma = 2.2}));
    const records::QualityPresetEditorDraft quality{.ref = draft.ref, .printerRef = draft.ref};
    EXPECT_EQ(quality.copyWith({.feather = 0.5}).feather, 0.5);
    EXPECT_EQ(records::draftKind(quality), records::PresetKind::quality);
}

}  // namespace
