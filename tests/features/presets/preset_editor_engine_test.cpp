// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The preset editor's model against the built stand-in engine: what an operator edits is stored
// in the engine's files and reaches the print settings once the preset is selected.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "built_engine_test.h"
#include "features/presets/logic/preset_editor_view_model.h"
#include "models/ffi_preset_repository.h"
#include "records/print_settings.h"

using namespace vesk;
using presets::PresetEditorViewModel;
using records::InkCalibrationDraft;
using records::PresetKind;
using records::PresetOrigin;
using records::PresetRef;

namespace {

// Opens presets in the editor's model, changes and saves them, and checks the outcome in the
// model, in the JSON files under the user folder and in the print settings. The fixture creates
// and selects a network printer first, because ink and quality models are opened for that printer
// and `listed` asks for its rows. Each test gets its model from `open`, finds presets by name
// through `listed`, and reads `wrapper->getSettings()` after saving to see what a print would use.
class PresetEditorEngineTest : public test::BuiltEngineTest {
protected:
    void SetUp() override {
        initialize();
        createReady();
        printer = PresetRef::parse(createTcpPrinter());
        repository.select(PresetKind::printer, printer);
    }

    // The save callback captures the fixture, so the model must not outlive it. A failed load is
    // recorded without stopping the test, and the model is returned either way.
    std::unique_ptr<PresetEditorViewModel> open(PresetKind kind, const PresetRef& ref) {
        auto model = std::make_unique<PresetEditorViewModel>(PresetEditorViewModel::Arguments{
            .repository = repository,
            .kind = kind,
            .ref = ref,
            .printerRef = kind == PresetKind::printer ? std::nullopt : std::optional(printer),
            .currentResolution = wrapper->getSettings().resolution,
            .onSaved = [this](PresetKind k, const PresetRef&) { savedKinds.push_back(k); },
        });
        model->load();
        EXPECT_TRUE(model->loaded()) << model->error()->message.toStdString();
        return model;
    }

    // The listed preset of a kind with that name.
    std::optional<PresetRef> listed(PresetKind kind, const QString& name) {
        // Two kinds are meant here: anything but `ink` is looked up among the qualities, so a
        // printer's name would be searched for in the wrong list.
        const auto rows =
            kind == PresetKind::ink ? repository.inks(printer) : repository.qualities(printer);
        for (const records::PresetItem& row : rows) {
            if (row.name == name) {
                return row.ref;
            }
        }
        return std::nullopt;
    }

    // `folder` is the plural directory name ("printers", "inks", "qualities"), and the file is
    // named by the reference's id alone, not by its whole text form.
    QString userFile(const QString& folder, const PresetRef& ref) const {
        return user + "/presets/" + folder + "/" + ref.id() + ".json";
    }

    models::FfiPresetRepository repository{models::RipPresetGateway(*wrapper), *wrapper};
    // A well-formed reference to start with, until SetUp stores that of the printer it creates.
    PresetRef printer = PresetRef::parse("driver:none");
    // Filled by the save callback of the models that `open` builds, one entry per call, so it
    // shows both which kind was saved and how often.
    std::vector<PresetKind> savedKinds;
};

TEST_F(PresetEditorEngineTest, ANetworkPrintersEndpointAndWhiteSettingsAreSavedAndApplied) {
    const auto model = open(PresetKind::printer, printer);
    ASSERT_TRUE(model->loaded());
    EXPECT_EQ(model->printerClass(), "custom");
    EXPECT_TRUE(model->options().inputSlots.isEmpty());
    EXPECT_FALSE(model->options().dithers.isEmpty());
    EXPECT_EQ(model->error(), std::nullopt);

    // Each call names a single field and leaves the others unset. The values read back after the
    // save show that such updates add up instead of resetting one another.
    model->updatePrinter({.tcpHost = QString("127.0.0.2")});
    model->updatePrinter({.tcpPort = 9200});
    model->updatePrinter({.whiteMode = QString("FillAll")});
    model->updatePrinter({.whiteBackgroundThreshold = 200});
    // The mapping is replaced as a whole list, so it is copied from the draft and its last entry
    // changed: of six channels the first five stay C, M, Y, K, W.
    QStringList mapping = model->printerDraft()->channelMapping;
    mapping.last() = "Off";
    model->updatePrinter({.channelMapping = mapping});
    ASSERT_TRUE(model->save()) << model->error()->message.toStdString();
    EXPECT_FALSE(model->dirty());
    EXPECT_EQ(savedKinds, std::vector<PresetKind>{PresetKind::printer});
    EXPECT_TRUE(QFileInfo::exists(userFile("printers", printer)));

    // A second model loads from the engine again, so these values come from what was stored and
    // not from the first model's draft.
    const auto reopened = open(PresetKind::printer, printer);
    EXPECT_EQ(reopened->printerDraft()->tcpHost, "127.0.0.2");
    EXPECT_EQ(reopened->printerDraft()->tcpPort, 9200);
    EXPECT_EQ(reopened->printerDraft()->channelMapping.last(), "Off");

    // The printer has been selected since SetUp, so its saved white settings and channel mapping
    // appear here without a further select.
    const records::PrintSettings settings = wrapper->getSettings();
    EXPECT_EQ(settings.whitePlateMode, "FillAll");
    EXPECT_EQ(settings.whiteBackgroundThreshold, 200);
    EXPECT_EQ(settings.channelMapping, (QStringList{"C", "M", "Y", "K", "W", "Off"}));
}

TEST_F(PresetEditorEngineTest, AQualitySavedAsIsANewUserPresetThatCanBeDeleted) {
    const std::optional<PresetRef> draft = listed(PresetKind::quality, "Draft");
    ASSERT_TRUE(draft);
    const auto model = open(PresetKind::quality, *draft);
    EXPECT_TRUE(model->isSystem());
    EXPECT_FALSE(model->canDelete());
    // The new resolution offers neither the dither nor the weave of the draft: both are cleared
    // until chosen again.
    model->updateQuality({.resolution = QString("720x1440")});
    EXPECT_EQ(model->qualityDraft()->dither, "");
    // Dither and weave are chosen together with the print direction, after the resolution, since a
    // change of resolution would clear them again.
    model->updateQuality(
        {.bidirectionalPrinting = false, .dither = QString("Adaptive"), .weave = QString("Auto")});
    // The blanks around the name are dropped: "  Draft one way " is listed below as "Draft one
    // way".
    ASSERT_TRUE(model->saveAs("  Draft one way ")) << model->error()->message.toStdString();

    const std::optional<PresetRef> copy = listed(PresetKind::quality, "Draft one way");
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->origin(), PresetOrigin::user);
    EXPECT_EQ(model->savedRef(), copy);
    // After the save the model edits the copy, whose draft still names the system quality it was
    // made from.
    EXPECT_EQ(model->qualityDraft()->sourceRef, draft);
    EXPECT_TRUE(QFileInfo::exists(userFile("qualities", *copy)));
    // No select call comes after `saveAs`, yet the settings already carry the copy's resolution
    // and print direction.
    const records::PrintSettings settings = wrapper->getSettings();
    EXPECT_EQ(settings.resolution, "720x1440");
    EXPECT_FALSE(settings.bidirectionalPrinting);

    // This was false while the model held the system quality; it turns true because the model has
    // moved on to the user's copy.
    ASSERT_TRUE(model->canDelete());
    ASSERT_TRUE(model->deletePreset()) << model->error()->message.toStdString();
    EXPECT_EQ(listed(PresetKind::quality, "Draft one way"), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(userFile("qualities", *copy)));
}

TEST_F(PresetEditorEngineTest, AnInksCalibrationRowTakesAnImportedProfileAndNewDensities) {
    const std::optional<PresetRef> ink = listed(PresetKind::ink, "Vesk Film Ink");
    ASSERT_TRUE(ink);
    const auto model = open(PresetKind::ink, *ink);
    const QList<InkCalibrationDraft> rows = model->visibleInkCalibrations();
    ASSERT_EQ(rows.size(), 2);
    const QString resolution = wrapper->getSettings().resolution;
    ASSERT_EQ(model->initiallyExpandedInkResolution(), resolution);
    const InkCalibrationDraft row = *std::find_if(
        rows.begin(), rows.end(), [&](const auto& r) { return r.resolution == resolution; });

    // A built-in profile serves as the file to import: it is sure to be a profile the engine can
    // read, and the test needs no file of its own.
    const auto builtIn = std::find_if(model->iccProfiles().begin(), model->iccProfiles().end(),
                                      [](const auto& profile) { return profile.isSystem; });
    ASSERT_NE(builtIn, model->iccProfiles().end());
    const QString source = builtIn->path;
    // The picker stands in for the file dialog and answers at once with the path. The row tells
    // the import which calibration takes the profile.
    const auto imported = await(model->pickAndImportIccProfile(
        [source]() -> QCoro::Task<std::optional<QString>> { co_return source; }, row));
    ASSERT_EQ(imported->value, true) << model->error()->message.toStdString();
    // `rows` was read before the import, so the original row still gives the right index, while
    // the model's list already holds the new path.
    const InkCalibrationDraft changed = model->visibleInkCalibrations()[rows.indexOf(row)];
    EXPECT_TRUE(changed.iccPath.startsWith(user + "/icc/")) << changed.iccPath.toStdString();

    // Built from `changed`, not from `row`, whose old profile path would undo the import.
    model->replaceInkCalibration(changed.copyWith({.cyanDensity = 0.85, .gamma = 1.2}));
    ASSERT_TRUE(model->saveAs("Glossy 2")) << model->error()->message.toStdString();
    ASSERT_TRUE(model->savedRef());
    EXPECT_TRUE(QFileInfo::exists(userFile("inks", *model->savedRef())));
    EXPECT_EQ(listed(PresetKind::ink, "Glossy 2"), model->savedRef());

    const records::PrintSettings settings = wrapper->getSettings();
    EXPECT_DOUBLE_EQ(settings.cyanDensity, 0.85);
    EXPECT_DOUBLE_EQ(settings.gamma, 1.2);
    EXPECT_EQ(settings.cmykProfilePath, changed.iccPath);

    // The profile now prints through a saved ink: the engine keeps it.
    const records::IccProfileItem managed{changed.iccPath, "", false, true};
    model->replaceInkCalibration(changed.copyWith({.iccPath = row.iccPath}));
    // The open draft no longer uses the profile, so the model's own check allows the deletion.
    // "Glossy 2" was stored with it, though, and the refusal comes from the deletion itself.
    EXPECT_TRUE(model->canDeleteIccProfile(managed));
    EXPECT_FALSE(model->deleteImportedIccProfile(managed));
    EXPECT_EQ(model->error()->code, presets::PresetEditorErrorCode::iccDeleteFailed);
}

}  // namespace
