// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Presets, printers and the ICC library through the bridge against the built stand-in engine.
#include <algorithm>
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "built_engine_test.h"
#include "core/errors.h"
#include "records/preset_ref.h"
#include "records/print_settings.h"
#include "support/thrown.h"

using namespace vesk;

namespace {

// The kind that the list, draft, delete and select calls take as their first argument;
// savePresetEditorDraft takes only the draft and the save-as flag.
constexpr int kPrinter = 0;
constexpr int kInk = 1;
constexpr int kQuality = 2;

// Each test starts with a ready controller made on the real engine, so a test body can use wrapper
// at once.
class PresetsEngineTest : public test::BuiltEngineTest {
protected:
    void SetUp() override {
        initialize();
        createReady();
    }
};

// Setup is required until a printer exists, so the flag is read before and after the creation. A
// list of exactly one row also shows that a new workspace lists no printer of its own. Printers
// are listed without an owner (nullopt); inks and qualities are listed for a printer.
TEST_F(PresetsEngineTest, ANetworkPrinterEndsThePrinterSetup) {
    EXPECT_TRUE(wrapper->printerSetupRequired());
    const QString printer = createTcpPrinter();
    EXPECT_EQ(records::PresetRef::parse(printer).origin(), records::PresetOrigin::user);
    EXPECT_FALSE(wrapper->printerSetupRequired());
    const auto printers = wrapper->getTypedPresets(kPrinter, std::nullopt);
    ASSERT_EQ(printers.size(), 1);
    EXPECT_EQ(printers[0].ref, printer);
    EXPECT_EQ(printers[0].name, "Press");
}

TEST_F(PresetsEngineTest, SaveAsStoresANewUserPresetAndHostileReferencesAreRefused) {
    const QString printer = createTcpPrinter();
    const auto inks = wrapper->getTypedPresets(kInk, printer);
    ASSERT_FALSE(inks.isEmpty());
    records::NativePresetEditorDraft ink =
        wrapper->getPresetEditorDraft(kInk, inks[0].ref, printer);
    ink.name = "My ink";
    // True asks for a new preset, so the answer is a new reference and not inks[0].ref. Its id is
    // also the file name: "user:" followed by an id is stored as presets/inks/, the id and
    // ".json".
    const QString saved = wrapper->savePresetEditorDraft(ink, true);
    const records::PresetRef ref = records::PresetRef::parse(saved);
    EXPECT_EQ(ref.origin(), records::PresetOrigin::user);
    EXPECT_TRUE(QFileInfo::exists(user + "/presets/inks/" + ref.id() + ".json"))
        << saved.toStdString();
    EXPECT_EQ(wrapper->getPresetEditorDraft(kInk, saved, printer).name, "My ink");

    // Taken after the good save, so only the refused calls below could change these names.
    const QStringList before =
        QDir(roots.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // One reference carries path steps, the other has a plain id of the wrong form. Reading,
    // deleting and saving must each refuse both.
    for (const QString& hostile : {QStringLiteral("user:../../x"), QStringLiteral("user:x")}) {
        EXPECT_NE(test::thrownMessage<core::RipNativeOperationException>(
                      [&] { wrapper->getPresetEditorDraft(kInk, hostile, printer); }),
                  test::kNothingThrown);
        EXPECT_NE(test::thrownMessage<core::RipNativeOperationException>(
                      [&] { wrapper->deleteTypedPreset(kInk, hostile); }),
                  test::kNothingThrown);
        // Everything else in the draft is still valid, so the refusal can only come from the
        // reference. False saves under that reference instead of asking for a new one.
        ink.ref = hostile;
        EXPECT_NE(test::thrownMessage<core::RipNativeOperationException>(
                      [&] { wrapper->savePresetEditorDraft(ink, false); }),
                  test::kNothingThrown);
    }
    EXPECT_EQ(QDir(roots.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

TEST_F(PresetsEngineTest, TheSelectedQualityDecidesTheSettings) {
    const QString printer = createTcpPrinter();
    // getSettings takes no preset, so its answer depends on what was selected before it.
    wrapper->selectTypedPreset(kPrinter, printer);
    const auto qualities = wrapper->getTypedPresets(kQuality, printer);
    // A built-in quality whose resolution also offers printing one way.
    const auto offersOneWay = [&](const auto& row) {
        const auto draft = wrapper->getPresetEditorDraft(kQuality, row.ref, printer);
        const auto options = wrapper->getPrintEngineOptions(printer, draft.resolution);
        return std::any_of(options.directions.begin(), options.directions.end(),
                           [](const auto& option) { return option.value == "Unidirectional"; });
    };
    const auto base = std::find_if(qualities.begin(), qualities.end(), offersOneWay);
    ASSERT_NE(base, qualities.end());
    records::NativePresetEditorDraft quality =
        wrapper->getPresetEditorDraft(kQuality, base->ref, printer);
    // The copy keeps the resolution of the base and differs only in its name and direction. Both
    // selections below must therefore give the same resolution and opposite directions.
    quality.name = "One way";
    quality.bidirectionalPrinting = false;
    const QString oneWay = wrapper->savePresetEditorDraft(quality, true);

    wrapper->selectTypedPreset(kQuality, oneWay);
    records::PrintSettings settings = wrapper->getSettings();
    EXPECT_EQ(settings.resolution, quality.resolution);
    EXPECT_FALSE(settings.bidirectionalPrinting);
    // Going back to the base must turn printing both ways on again, which fails if the value of
    // the earlier selection lingers.
    wrapper->selectTypedPreset(kQuality, base->ref);
    settings = wrapper->getSettings();
    EXPECT_EQ(settings.resolution, quality.resolution);
    EXPECT_TRUE(settings.bidirectionalPrinting);
    EXPECT_EQ(wrapper->getWorkspaceLocalState().qualityRef, base->ref);
}

TEST_F(PresetsEngineTest, AnImportedCmykProfileIsListedAsManaged) {
    const auto before = wrapper->iccProfiles();
    // A built-in profile serves as the file to import, so the test needs no profile of its own.
    const auto builtIn = std::find_if(before.begin(), before.end(),
                                      [](const auto& entry) { return entry.isSystem; });
    ASSERT_NE(builtIn, before.end());
    const auto imported = await(wrapper->importIccProfile(builtIn->path));
    // This must stop the test on an error, because the value is dereferenced next.
    ASSERT_FALSE(imported->error) << imported->errorText().toStdString();
    const QString path = *imported->value;
    EXPECT_TRUE(path.startsWith(user + "/icc/")) << path.toStdString();
    const auto after = wrapper->iccProfiles();
    const auto listed = std::find_if(after.begin(), after.end(),
                                     [&](const auto& entry) { return entry.path == path; });
    ASSERT_NE(listed, after.end());
    EXPECT_TRUE(listed->isManaged);
    EXPECT_FALSE(listed->isSystem);
}

}  // namespace
