// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The preset editor's model over the repository and the bridge, with a test engine underneath
// that answers what the stand-in engine would not: unoffered stored values, failures, late picks.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/task.h"
#include "editor_drafts.h"

using namespace vesk;
using namespace vesk::test;
using presets::PresetEditorCategory;
using presets::PresetEditorError;
using records::IccProfileItem;

namespace {

using PresetEditorViewModelTest = EditorEngineTest;

// Loading a printer asks for the options of one resolution at a time and stops at the first usable
// answer. Usable means that it has input slots, except for the "custom" class, where the print
// modes are enough. If nothing is usable, an error appears only when no resolution answered at
// all.
TEST_F(PresetEditorViewModelTest, PrinterOptionsComeFromTheFirstResolutionThatOffersThem) {
    // The empty first list is the input slots; the print modes are complete, so only the missing
    // slots can make the model look further.
    const Options modesOnly{
        {}, kFullOptions.dithers, kFullOptions.weaves, kFullOptions.directions, false};
    const std::string ref = kPrinter.value().toStdString();
    struct Case {
        const char* name;
        QString printerClass;
        QString preferred;
        std::map<QString, Options> options;
        std::map<QString, std::string> refusals;
        // The exact calls in order. With a preferred resolution that yields no slots, the
        // supported ones are still all tried, so 720x1440 is asked twice in the fourth case.
        std::vector<std::string> asked;
        Options expected;
        std::optional<PresetEditorError> error;
    };
    const std::vector<Case> cases = {
        {"the preferred resolution first",
         "generic",
         "720x1440",
         {{"720x1440", kFullOptions}},
         {},
         {ref + " 720x1440"},
         kFullOptions,
         {}},
        {"without one, the supported ones in order, past an answer with no slots",
         "generic",
         "",
         {{"720x720", modesOnly}, {"720x1440", kFullOptions}},
         {},
         {ref + " 720x720", ref + " 720x1440"},
         kFullOptions,
         {}},
        {"a refusal is passed over",
         "generic",
         "",
         {{"720x1440", kFullOptions}},
         {{"720x720", "not ready"}},
         {ref + " 720x720", ref + " 720x1440"},
         kFullOptions,
         {}},
        {"no slots anywhere: empty options and no error",
         "generic",
         "720x1440",
         {{"720x720", modesOnly}, {"720x1440", modesOnly}},
         {},
         {ref + " 720x1440", ref + " 720x720", ref + " 720x1440"},
         {},
         {}},
        {"every answer refused: the last refusal",
         "generic",
         "",
         {},
         {{"720x720", "first"}, {"720x1440", "second"}},
         {ref + " 720x720", ref + " 720x1440"},
         {},
         PresetEditorError{Code::loadFailed, "load print engine options: second"}},
        {"a TCP printer takes the print modes without slots",
         "custom",
         "720x1440",
         {{"720x1440", modesOnly}},
         {},
         {ref + " 720x1440"},
         modesOnly,
         {}},
    };
    for (const Case& c : cases) {
        PrinterPresetEditorDraft draft = printerDraft(c.printerClass);
        draft.preferredResolution = c.preferred;
        editor.put(draft);
        editor.options = c.options;
        editor.refusals = c.refusals;
        // The fixture outlives the cases, so the recorded calls must be emptied or the next
        // comparison would include the earlier ones.
        editor.optionCalls.clear();
        // The engine's answers have to be in place first, because open() returns a model that has
        // already loaded.
        const auto model = open(PresetKind::printer, kPrinter);
        EXPECT_TRUE(model->loaded()) << c.name;
        EXPECT_EQ(editor.optionCalls, c.asked) << c.name;
        EXPECT_EQ(model->options(), c.expected) << c.name;
        EXPECT_EQ(model->error(), c.error) << c.name;
        EXPECT_FALSE(model->dirty()) << c.name;
    }
}

// Stored values that the resolution no longer offers are replaced while loading, and the result
// counts as the unedited state. The later steps show the same rule after a change of resolution,
// and that a quality cannot move to another printer.
TEST_F(PresetEditorViewModelTest,
       AQualityIsNormalisedToWhatItsResolutionOffersWithoutTurningDirty) {
    QualityPresetEditorDraft stored = qualityDraft();
    stored.dither = "Stochastic";  // not offered any more
    stored.feather = 0.5;
    editor.put(stored);
    Options noFeather = kFullOptions;
    noFeather.featherSupported = false;
    Options fewWeaves = kFullOptions;
    fewWeaves.weaves = {option("Off")};
    // The two resolutions differ in one respect each: 720x1440 lacks feathering, and 720x720
    // offers only the weave "Off".
    editor.options = {{"720x1440", noFeather}, {"720x720", fewWeaves}};
    // The class expected below comes from this list, reached through the owner printer's draft.
    presets.drivers = {{"driver-a", "A", "vesk_original"}};

    const auto model = open(PresetKind::quality, kQuality);
    ASSERT_TRUE(model->loaded());
    // An unoffered choice becomes empty instead of being swapped for another one, so the operator
    // has to choose. The offered weave stays, and feather goes from 0.5 to 1.0, its value where
    // feathering is not supported.
    EXPECT_EQ(model->qualityDraft()->dither, "");
    EXPECT_EQ(model->qualityDraft()->weave, "Auto");
    EXPECT_EQ(model->qualityDraft()->feather, 1.0);
    EXPECT_FALSE(model->dirty());
    EXPECT_EQ(model->printerClass(), "vesk_original");
    EXPECT_EQ(model->category(), PresetEditorCategory::general);

    // The new name makes the draft dirty, so save() gets as far as validation, where the dither
    // emptied during loading is refused.
    model->updateQuality({.name = "Standard 2"});
    EXPECT_FALSE(model->save());
    EXPECT_EQ(code(*model), Code::qualityFieldsRequired);
    model->updateQuality({.dither = "Ordered"});
    // A new resolution fetches its own options and checks the draft against them. "Ordered" is
    // still offered and stays, while "Auto" is not among the weaves of 720x720 and is emptied. The
    // edit also removes the error of the refused save.
    model->updateQuality({.resolution = "720x720"});
    EXPECT_EQ(model->options(), fewWeaves);
    EXPECT_EQ(model->qualityDraft()->dither, "Ordered");
    EXPECT_EQ(model->qualityDraft()->weave, "");
    EXPECT_EQ(model->error(), std::nullopt);

    // The owner never changes; the draft stays as it was.
    const QualityPresetEditorDraft before = *model->qualityDraft();
    // The function form receives a copy of the draft and returns the edited one. A result with
    // another owner is dropped as a whole, and only the error shows that something was tried.
    model->updateQuality([](QualityPresetEditorDraft draft) {
        draft.printerRef = kSystemPrinter;
        return draft;
    });
    EXPECT_EQ(*model->qualityDraft(), before);
    EXPECT_EQ(code(*model), Code::qualityOwnerImmutable);

    // An owner that cannot be read leaves the class unknown, not the load failed.
    editor.drafts.erase(kPrinter.value());
    const auto orphan = open(PresetKind::quality, kQuality);
    EXPECT_TRUE(orphan->loaded());
    EXPECT_EQ(orphan->printerClass(), "");
}

// An ink holds calibration rows for several drivers, and only those of the given printer's driver
// are shown. The row to expand is the one of the current resolution, or the first visible row when
// none matches.
TEST_F(PresetEditorViewModelTest, AnInkShowsTheRowsOfThePrintersDriver) {
    struct Case {
        QString currentResolution;
        std::optional<QString> expanded;
    };
    // 720x1440 has a row of its own. 1440x1440 has none, so the first row, 720x720, is expanded.
    for (const Case& c : {Case{"720x1440", "720x1440"}, Case{"1440x1440", "720x720"}}) {
        const auto model = open(PresetKind::ink, kSystemInk, c.currentResolution);
        ASSERT_TRUE(model->loaded());
        EXPECT_EQ(model->category(), PresetEditorCategory::calibration);
        EXPECT_EQ(model->inkDriverId(), "driver-a");
        EXPECT_EQ(
            model->visibleInkCalibrations(),
            (QList<InkCalibrationDraft>{row("driver-a", "720x720"), row("driver-a", "720x1440")}));
        EXPECT_EQ(model->initiallyExpandedInkResolution(), c.expanded);
        EXPECT_EQ(model->iccProfiles().size(), 3);
        EXPECT_TRUE(model->isSystem());
        EXPECT_FALSE(model->canDelete());
    }
    // Without a printer there is no driver to filter by: the ink still loads, but no row is
    // visible and none can be expanded.
    PresetEditorViewModel unowned(
        {.repository = repository, .kind = PresetKind::ink, .ref = kSystemInk});
    unowned.load();
    EXPECT_TRUE(unowned.loaded());
    EXPECT_TRUE(unowned.visibleInkCalibrations().isEmpty());
    EXPECT_EQ(unowned.initiallyExpandedInkResolution(), std::nullopt);

    // The ICC library is part of loading an ink, so a library that cannot be read fails the load.
    presets.iccCatalogue.reset();
    const auto failed = open(PresetKind::ink, kSystemInk);
    EXPECT_FALSE(failed->loaded());
    EXPECT_EQ(failed->error(),
              (PresetEditorError{Code::loadFailed, "FfiException: Unable to read ICC library."}));
}

// An edit passes through the printer's own rules before it reaches the draft. Locked channels win
// over the requested mapping, and the input slot sets the page widths.
TEST_F(PresetEditorViewModelTest, PrinterEditsKeepLockedChannelsAndFollowTheInputSlot) {
    const auto model = open(PresetKind::printer, kPrinter);
    ASSERT_TRUE(model->loaded());
    QSignalSpy changed(model.get(), &PresetEditorViewModel::changed);

    // The last two channels are locked: they are asked to become C and stay W, while the other
    // four take the requested values.
    model->updatePrinter({.channelMapping = QStringList{"W", "M", "Y", "K", "C", "C"}});
    EXPECT_EQ(model->printerDraft()->channelMapping, (QStringList{"W", "M", "Y", "K", "W", "W"}));
    EXPECT_TRUE(model->dirty());
    // Four entries for six channels leave the whole mapping as it was, including its length.
    model->updatePrinter({.channelMapping = QStringList{"C", "M", "Y", "K"}});
    EXPECT_EQ(model->printerDraft()->channelMapping, (QStringList{"W", "M", "Y", "K", "W", "W"}));

    // A narrower slot narrows the maximum and the default page with it; a slot without a
    // width leaves both.
    model->updatePrinter({.inputSlot = QString("Roll")});
    EXPECT_EQ(model->printerDraft()->maxPageWidthMm, 330);
    EXPECT_EQ(model->printerDraft()->defaultPageWidthMm, 330);
    model->updatePrinter({.inputSlot = QString("Sheet")});
    EXPECT_EQ(model->printerDraft()->maxPageWidthMm, 330);
    // The maximum follows the slot upwards as well, from 330 to 335. The default page is only cut
    // down to fit and never widened, so it stays at 330.
    model->updatePrinter({.inputSlot = QString("Rear")});
    EXPECT_EQ(model->printerDraft()->maxPageWidthMm, 335);
    EXPECT_EQ(model->printerDraft()->defaultPageWidthMm, 330);
    // Two mapping edits and three slot edits. The short mapping that altered nothing is notified
    // too.
    EXPECT_EQ(changed.count(), 5);

    // Edits of another kind's draft are ignored.
    model->updateInk({.brand = QString("X")});
    model->updateQuality({.name = QString("X")});
    EXPECT_EQ(changed.count(), 5);
    EXPECT_EQ(model->printerDraft()->name, "Press");
}

// Errors of single input fields are kept under the field's key, apart from the draft. The earliest
// one still standing is the reported error, and while one stands the preset counts as dirty and
// cannot be saved.
TEST_F(PresetEditorViewModelTest, FieldErrorsKeepTheirOrderAndBlockSaving) {
    const auto model = open(PresetKind::ink, kSystemInk);
    QSignalSpy changed(model.get(), &PresetEditorViewModel::changed);
    model->setFieldError("ink_0_gamma", Code::invalidNumber);
    model->setFieldError("ink_0_brightness", Code::inkCorrectionRange);
    EXPECT_EQ(code(*model), Code::invalidNumber);
    EXPECT_TRUE(model->dirty());
    EXPECT_EQ(changed.count(), 2);

    // The code a field already holds changes nothing to notify.
    model->cancel();
    changed.clear();
    model->setFieldError("ink_0_gamma", Code::invalidNumber);
    model->setFieldError("ink_0_gamma", Code::invalidNumber);
    EXPECT_EQ(changed.count(), 1);
    model->cancel();
    // The draft itself is unedited here, so the field error alone makes the model dirty.
    model->setFieldError("ink_0_gamma", Code::invalidNumber);
    EXPECT_TRUE(model->dirty());

    model->setFieldError("ink_1_gamma", Code::inkCorrectionRange);
    // An edit clears the error of a failed action, but not one that a field still holds, so the
    // first field's code stays on show.
    model->updateInk({.brand = QString("Other")});
    EXPECT_EQ(code(*model), Code::invalidNumber);
    EXPECT_FALSE(model->saveAs("Copy"));
    EXPECT_EQ(code(*model), Code::invalidNumber);
    // Removing the first field's error brings up the second one, which had been waiting behind it.
    model->setFieldError("ink_0_gamma", std::nullopt);
    EXPECT_EQ(code(*model), Code::inkCorrectionRange);
    model->setFieldError("ink_1_gamma", std::nullopt);
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_TRUE(model->fieldErrors().empty());
}

// Every case starts from a freshly stored valid draft, breaks at most one thing and saves. Limits
// are tried just past their edge, such as 256 for a threshold that ends at 255 or 2.01 for a choke
// that ends at 2.
TEST_F(PresetEditorViewModelTest, ValidationReportsTheFirstFailureOfEachKind) {
    using Printer = PrinterPresetEditorDraft;
    using Ink = InkPresetEditorDraft;
    using Quality = QualityPresetEditorDraft;
    // Each case edits the loaded draft of one kind and saves it.
    struct Case {
        const char* name;
        PresetKind kind;
        std::function<void(PresetEditorViewModel&)> edit;
        std::optional<Code> failure;
    };
    // These three helpers turn an in-place change into the function form that the model takes,
    // which returns the edited draft. The function is captured by value because the returned
    // lambda runs long after the helper has ended.
    const auto printer = [](std::function<void(Printer&)> f) {
        return [f](PresetEditorViewModel& m) {
            m.updatePrinter([f](Printer d) {
                f(d);
                return d;
            });
        };
    };
    const auto ink = [](std::function<void(Ink&)> f) {
        return [f](PresetEditorViewModel& m) {
            m.updateInk([f](Ink d) {
                f(d);
                return d;
            });
        };
    };
    const auto quality = [](std::function<void(Quality&)> f) {
        return [f](PresetEditorViewModel& m) {
            m.updateQuality([f](Quality d) {
                f(d);
                return d;
            });
        };
    };
    // Row 1 belongs to another driver and is not shown for this printer. Saving writes the ink
    // with all its rows, so a fault in a row that the operator cannot see must still be found.
    const auto hiddenRow = [](std::function<void(InkCalibrationDraft&)> f) {
        return [f](Ink& d) { f(d.calibrations[1]); };
    };
    const std::vector<Case> cases = {
        {"a valid printer", PresetKind::printer, printer([](Printer& d) { d.name = "P2"; }), {}},
        {"a blank name", PresetKind::printer, printer([](Printer& d) { d.name = " \t"; }),
         Code::nameRequired},
        {"no channels", PresetKind::printer, printer([](Printer& d) { d.channelMapping.clear(); }),
         Code::printerFieldsRequired},
        {"a default quality of another driver", PresetKind::printer,
         printer([](Printer& d) { d.defaultQualityId = "other"; }),
         Code::printerDefaultQualityInvalid},
        {"no page height", PresetKind::printer,
         printer([](Printer& d) { d.defaultPageHeightMm = 0; }), Code::invalidNumber},
        {"a threshold past 255", PresetKind::printer,
         printer([](Printer& d) { d.whiteBackgroundThreshold = 256; }), Code::invalidNumber},
        {"a negative clean area", PresetKind::printer,
         printer([](Printer& d) { d.autoHeadCleanWhiteAreaMM2 = -1; }), Code::invalidNumber},
        {"a slot the printer lacks", PresetKind::printer,
         printer([](Printer& d) { d.inputSlot = "Tray"; }), Code::printerFieldsRequired},
        {"a valid ink", PresetKind::ink, ink([](Ink& d) { d.brand = "B"; }), {}},
        {"a choke past 2 mm", PresetKind::ink, ink([](Ink& d) { d.whiteChokeMM = 2.01; }),
         Code::invalidNumber},
        {"a blank brand", PresetKind::ink, ink([](Ink& d) { d.brand = " "; }),
         Code::inkFieldsRequired},
        {"no rows", PresetKind::ink, ink([](Ink& d) { d.calibrations.clear(); }),
         Code::inkFieldsRequired},
        {"a hidden row without ICC", PresetKind::ink,
         ink(hiddenRow([](InkCalibrationDraft& r) { r.iccPath = ""; })),
         Code::inkCalibrationIdentityRequired},
        {"a hidden row's unknown intent", PresetKind::ink,
         ink(hiddenRow([](InkCalibrationDraft& r) { r.renderingIntent = "vivid"; })),
         Code::inkRenderingIntentInvalid},
        {"a density above 1", PresetKind::ink,
         ink(hiddenRow([](InkCalibrationDraft& r) { r.yellowDensity = 1.01; })),
         Code::inkDensityRange},
        {"a density that is no number", PresetKind::ink,
         ink(hiddenRow([](InkCalibrationDraft& r) { r.whiteDensity = std::nan(""); })),
         Code::inkDensityRange},
        {"gamma past 3", PresetKind::ink,
         ink(hiddenRow([](InkCalibrationDraft& r) { r.gamma = 3.5; })), Code::inkCorrectionRange},
        {"saturation 0 is allowed",
         PresetKind::ink,
         ink(hiddenRow([](InkCalibrationDraft& r) { r.saturation = 0; })),
         {}},
        {"a valid quality", PresetKind::quality, quality([](Quality& d) { d.name = "Q2"; }), {}},
        {"a resolution the printer lacks", PresetKind::quality,
         quality([](Quality& d) { d.resolution = "2880x1440"; }),
         Code::qualityResolutionUnsupported},
        {"a weave not offered", PresetKind::quality,
         quality([](Quality& d) { d.weave = "Spiral"; }), Code::qualityFieldsRequired},
        {"feather past 1", PresetKind::quality, quality([](Quality& d) { d.feather = 1.5; }),
         Code::qualityFeatherRange},
    };
    for (const Case& c : cases) {
        const PresetRef ref = c.kind == PresetKind::printer ? kPrinter
                              : c.kind == PresetKind::ink   ? kSaved
                                                            : kQuality;
        // Locked channels would hold on to their entries, and the case that clears the mapping
        // could not reach the check in save().
        PrinterPresetEditorDraft unlocked = printerDraft();
        unlocked.lockedChannels.clear();
        editor.put(unlocked);
        // The ink is stored as a user preset, since save() refuses a system ink before any of
        // these checks could show.
        InkPresetEditorDraft userInk = inkDraft();
        userInk.ref = kSaved;
        editor.put(userInk);
        // The engine answers a save with this reference, and the model then reads the preset back
        // under it. It must name a stored draft, or a valid case would end in a load error.
        presets.savedRef = ref.value().toStdString();
        const auto model = open(c.kind, ref);
        ASSERT_TRUE(model->loaded()) << c.name;
        c.edit(*model);
        // A successful save leaves no error and a clean model; a refused one reports its code and
        // keeps the edits, so the model stays dirty.
        EXPECT_EQ(model->save(), !c.failure) << c.name;
        EXPECT_EQ(code(*model), c.failure) << c.name;
        EXPECT_EQ(model->dirty(), bool(c.failure)) << c.name;
    }

    // Feathering and the print direction need what the printer offers, unless it is a TCP one.
    Options plain = kFullOptions;
    plain.featherSupported = false;
    plain.directions = {option("Unidirectional")};
    editor.options = {{"720x1440", plain}};
    presets.savedRef = kQuality.value().toStdString();
    // Each edit breaks one rule alone. Feather 0.5 needs feathering, which is off; then feather
    // returns to 1.0 and bidirectional printing meets an offer of "Unidirectional" only. The
    // "generic" class is refused both times and "custom" is accepted both times.
    for (const QString printerClass : {"generic", "custom"}) {
        editor.put(printerDraft(printerClass));
        const auto model = open(PresetKind::quality, kQuality);
        model->updateQuality({.feather = 0.5});
        EXPECT_EQ(model->save(), printerClass == "custom");
        model->updateQuality({.bidirectionalPrinting = true, .feather = 1.0});
        EXPECT_EQ(model->save(), printerClass == "custom");
    }
}

// Follows a copy through its steps: the name is checked and trimmed, the draft is stored as new,
// the result is selected and then read back as the model's new state. The second half covers a
// copy that cannot be read back and one that is not allowed.
TEST_F(PresetEditorViewModelTest, SaveAsStoresATrimmedCopyDerivedFromTheOriginal) {
    const auto model = open(PresetKind::ink, kSystemInk);
    EXPECT_FALSE(model->save());  // clean
    model->updateInk({.brand = QString("Vesk Pro")});
    QSignalSpy changed(model.get(), &PresetEditorViewModel::changed);
    EXPECT_FALSE(model->save());  // a system ink is only saved as a copy
    EXPECT_EQ(model->error(), std::nullopt);
    // The refusal sets no error, yet listeners are still told once.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(presets.saved.empty());

    // The name passed in is the one validated, so blanks fail although the draft has a valid name.
    EXPECT_FALSE(model->saveAs("   "));
    EXPECT_EQ(code(*model), Code::nameRequired);

    // Reading the copy back needs a draft under the reference that the engine will return, so it
    // is stored before the save.
    presets.savedRef = kSaved.value().toStdString();
    InkPresetEditorDraft stored = inkDraft();
    stored.ref = kSaved;
    stored.name = "Glossy 2";
    stored.sourceRef = kSystemInk;
    editor.put(stored);
    ASSERT_TRUE(model->saveAs("  Glossy 2 \n"));
    ASSERT_EQ(presets.saved.size(), 1u);
    // The recorded fields are JSON text, which is why strings carry their quotes.
    EXPECT_EQ(presets.saved[0]["name"], "\"Glossy 2\"");
    EXPECT_EQ(presets.saved[0]["brand"], "\"Vesk Pro\"");
    EXPECT_EQ(presets.savedAs, std::vector<bool>{true});
    // The number is the preset kind, 1 for an ink. The copy is selected, not the original.
    EXPECT_EQ(presets.calls.back(), "select 1 \"" + kSaved.value().toStdString() + "\"");
    EXPECT_EQ(saved, (std::vector<std::pair<PresetKind, PresetRef>>{{PresetKind::ink, kSaved}}));
    EXPECT_EQ(model->savedRef(), kSaved);
    // The model now holds what was read back and not its own edited draft, so the expected brand
    // is that of the stored ink.
    EXPECT_EQ(*model->inkDraft(), stored);
    EXPECT_FALSE(model->dirty());
    EXPECT_FALSE(model->isSystem());
    EXPECT_TRUE(model->canDelete());

    // A printer copy derives from its driver.
    presets.savedRef = kSaved.value().toStdString();
    // Takes away the draft the copy would be read from, so storing succeeds and only the reading
    // fails.
    editor.drafts.erase(kSaved.value());
    const auto printer = open(PresetKind::printer, kPrinter);
    EXPECT_FALSE(printer->saveAs("Press 2"));  // saved, but the copy could not be read back
    // The copy exists in spite of the false result, so the model must already point at it. Keeping
    // the old reference would send the next save to the original printer.
    EXPECT_EQ(printer->printerDraft()->sourceRef, PresetRef::driver("driver-a"));
    EXPECT_EQ(printer->printerDraft()->ref, kSaved);
    EXPECT_EQ(code(*printer), Code::loadFailed);
    EXPECT_FALSE(printer->dirty());
    // The listener heard of this copy too, after the ink's, because it was stored.
    EXPECT_EQ(saved.size(), 2u);

    // A quality can be copied only for a user printer, whatever else is wrong with it.
    editor.put(qualityDraft(kSystemPrinter));
    // Built directly because the printer here is the system one.
    PresetEditorViewModel quality({.repository = repository,
                                   .kind = PresetKind::quality,
                                   .ref = kQuality,
                                   .printerRef = kSystemPrinter});
    quality.load();
    ASSERT_TRUE(quality.loaded());
    // The blank name is a second fault; the reported code shows that the owner is checked before
    // it.
    quality.updateQuality({.name = QString(" ")});
    EXPECT_FALSE(quality.saveAs("Copy"));
    EXPECT_EQ(code(quality), Code::qualityOwnerMustBeUser);
}

// Saving has two stages with different outcomes. If storing fails, the edits stay and nobody is
// told of a save. If only the selection afterwards fails, the preset is stored, so the model is
// clean and the save is reported although the result is false.
TEST_F(PresetEditorViewModelTest, AFailedSaveChangesNothingAndAFailedSelectionStillReportsTheSave) {
    const auto model = open(PresetKind::printer, kPrinter);
    model->updatePrinter({.tcpHost = QString("10.0.0.9")});
    presets.saveAnswer = false;
    presets.saveError = "disk full";
    EXPECT_FALSE(model->save());
    // The detail is the operation followed by the engine's own reason.
    EXPECT_EQ(model->error(),
              (PresetEditorError{Code::saveFailed, "save printer editor: disk full"}));
    EXPECT_TRUE(model->dirty());
    EXPECT_EQ(model->printerDraft()->tcpHost, "10.0.0.9");
    EXPECT_TRUE(saved.empty());

    presets.saveAnswer = true;
    presets.saveError.reset();
    // The edit from the failed attempt is still in the draft, so the same save can be repeated
    // without a new change.
    presets.selectAnswer = false;
    EXPECT_FALSE(model->save());
    EXPECT_EQ(code(*model), Code::selectionFailed);
    EXPECT_FALSE(model->dirty());
    EXPECT_EQ(saved.size(), 1u);

    presets.selectAnswer = true;
    // The model is clean after the stored save, and a clean model refuses to save, so another edit
    // is needed.
    model->updatePrinter({.tcpPort = 9101});
    EXPECT_TRUE(model->save());
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_EQ(presets.saved.back()["tcpPort"], "9101");
    EXPECT_EQ(saved.size(), 2u);
}

// Cancelling returns to the loaded draft. Deleting asks the engine only for a preset that may be
// deleted, and a success gives no change signal, while a failure remains visible as an error.
TEST_F(PresetEditorViewModelTest, DeleteAndCancel) {
    const auto model = open(PresetKind::quality, kQuality);
    EXPECT_TRUE(model->canDelete());
    model->updateQuality({.dither = QString("Ordered")});
    model->cancel();
    EXPECT_FALSE(model->dirty());
    EXPECT_EQ(model->qualityDraft()->dither, "Adaptive");

    presets.deleteAnswer = false;
    presets.deleteError = "in use";
    EXPECT_FALSE(model->deletePreset());
    EXPECT_EQ(model->error(), (PresetEditorError{Code::deleteFailed, "delete quality: in use"}));
    presets.deleteAnswer = true;
    presets.deleteError.reset();
    QSignalSpy changed(model.get(), &PresetEditorViewModel::changed);
    // The error of the failed attempt is gone afterwards, although no change was signalled for it.
    EXPECT_TRUE(model->deletePreset());
    EXPECT_EQ(presets.calls.back(), "delete 2 \"" + kQuality.value().toStdString() + "\"");
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(model->error(), std::nullopt);

    const auto system = open(PresetKind::ink, kSystemInk);
    EXPECT_FALSE(system->deletePreset());
    // rfind with position 0 matches only at the start, so this means the last call is no deletion.
    // The quality's deletion above is no longer last, because opening the ink makes calls of its
    // own.
    EXPECT_NE(presets.calls.back().rfind("delete", 0), 0u);
}

// An ICC import runs in stages that a test controls: startImport leaves it waiting on the picker,
// the test does something meanwhile, and finish delivers the path and drives the import to its
// end. By default the engine reports success at the first poll, with mine.icc as the stored
// profile.
class PresetEditorIccTest : public PresetEditorViewModelTest {
protected:
    void SetUp() override {
        PresetEditorViewModelTest::SetUp();
        // An answer of 1 ends the import with the path filled in; 2 ends it as failed with the
        // error text filled in.
        presets.poll = [](int, test::Text& path, test::Text&) {
            path = "/user/icc/mine.icc";
            return 1;
        };
        model = open(PresetKind::ink, kSystemInk);
        ASSERT_TRUE(model->loaded());
    }

    // The picker hands out the future of picked, so the import stays suspended until finish
    // completes it. The row is fixed here, before the operator chooses.
    std::shared_ptr<test::Outcome<bool>> startImport(const InkCalibrationDraft& target) {
        return test::start(
            model->pickAndImportIccProfile([this] { return picked.future(); }, target));
    }

    // Alternates between Qt's events and the scheduler's clock, since the import needs both to
    // move on. Twenty rounds of 20 ms give it 400 ms of scheduler time without real waiting.
    void finish(std::optional<QString> path) {
        picked.complete(std::move(path));
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents();
            scheduler.advance(std::chrono::milliseconds(20));
        }
    }

    std::unique_ptr<PresetEditorViewModel> model;
    core::Completer<std::optional<QString>> picked;
};

// The row may change while the picker is open, so the result has to find it by what identifies it
// and set only the path, leaving later edits alone.
TEST_F(PresetEditorIccTest, AnImportWritesIntoTheRowItWasStartedFor) {
    const InkCalibrationDraft target = model->visibleInkCalibrations()[1];
    const auto outcome = startImport(target);
    EXPECT_TRUE(model->importingIcc());
    EXPECT_FALSE(model->canDelete());
    // While the operator picks, the row's density changes; the selector is blocked.
    model->replaceInkCalibration(target.copyWith({.cyanDensity = 0.8}));
    model->selectIccProfile({"/user/icc/other.icc", "Other", false, true}, target);
    // The density edit made the draft dirty, so it is the running import that holds the save back.
    EXPECT_FALSE(model->save());
    finish("/art/mine.icc");

    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(outcome->value, true);
    EXPECT_FALSE(model->importingIcc());
    const InkCalibrationDraft written = model->visibleInkCalibrations()[1];
    // The path is the one the engine stored the profile under, not the /art path that was picked.
    EXPECT_EQ(written.iccPath, "/user/icc/mine.icc");
    EXPECT_EQ(written.cyanDensity, 0.8);
    // The neighbouring row of the same driver keeps its own profile.
    EXPECT_EQ(model->visibleInkCalibrations()[0].iccPath, "/res/icc/film.icc");
    EXPECT_EQ(model->error(), std::nullopt);
    EXPECT_TRUE(model->dirty());
}

// A pick counts only while the model is still in the state that it was started from. Cancelling,
// reloading or disposing in the meantime makes it stale, and an empty pick has nothing to import.
TEST_F(PresetEditorIccTest, APickThatEndsLateOrEmptyChangesNothing) {
    const InkCalibrationDraft target = model->visibleInkCalibrations()[0];
    struct Case {
        const char* name;
        std::function<void(PresetEditorViewModel&)> meanwhile;
        std::optional<QString> path;
    };
    const std::vector<Case> cases = {
        {"cancelled", [](PresetEditorViewModel& m) { m.cancel(); }, "/art/mine.icc"},
        {"reloaded", [](PresetEditorViewModel& m) { m.load(); }, "/art/mine.icc"},
        {"nothing picked", [](PresetEditorViewModel&) {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // A completer delivers one result, so each round needs a new one.
        picked = {};
        presets.calls.clear();
        const auto outcome = startImport(target);
        c.meanwhile(*model);
        // Taken after the interruption, so the comparison covers only what the late pick does.
        const InkPresetEditorDraft before = *model->inkDraft();
        QSignalSpy changed(model.get(), &PresetEditorViewModel::changed);
        finish(c.path);
        ASSERT_TRUE(outcome->done) << c.name;
        EXPECT_EQ(outcome->value, false) << c.name;
        EXPECT_EQ(*model->inkDraft(), before) << c.name;
        EXPECT_FALSE(model->importingIcc()) << c.name;
        EXPECT_EQ(model->error(), std::nullopt) << c.name;
        // Cancelling and reloading have already ended the import before the spy exists, so the
        // late path signals nothing. An empty pick ends a live import, and that is notified once.
        EXPECT_EQ(changed.count(), c.path ? 0 : 1) << c.name;
        // Calls that start with "begin" start an import in the engine; a stale or empty pick must
        // not get that far.
        EXPECT_TRUE(std::none_of(presets.calls.begin(), presets.calls.end(), [](const auto& call) {
            return call.rfind("begin", 0) == 0;
        })) << c.name;
    }

    picked = {};
    const auto outcome = startImport(target);
    // The import still has to finish after disposal, with false, and must not write into the
    // draft.
    model->dispose();
    finish("/art/mine.icc");
    EXPECT_EQ(outcome->value, false);
    EXPECT_EQ(model->visibleInkCalibrations()[0].iccPath, "/res/icc/film.icc");
}

// An engine failure ends up in the model's error and leaves the rows alone. A deletion is refused
// beforehand when the profile is built in or used by any row of the draft, shown or not.
TEST_F(PresetEditorIccTest, FailedImportsAndDeletionsShowInTheError) {
    const InkCalibrationDraft target = model->visibleInkCalibrations()[0];
    presets.poll = [](int, test::Text&, test::Text& error) {
        error = "RGB output class";
        return 2;
    };
    const auto outcome = startImport(target);
    finish("/art/rgb.icc");
    EXPECT_EQ(outcome->value, false);
    // The failure's whole text form follows the code.
    EXPECT_EQ(model->error(), (PresetEditorError{Code::iccImportFailed,
                                                 "import ICC: FfiException: RGB output class"}));
    EXPECT_FALSE(model->importingIcc());
    EXPECT_EQ(model->visibleInkCalibrations()[0].iccPath, "/res/icc/film.icc");

    // A profile that a row of another printer prints through stays.
    const IccProfileItem mine{"/user/icc/mine.icc", "Mine", false, true};
    // Row 1 is the one that the visible rows leave out, so looking only at those would miss this
    // use.
    model->updateInk([](InkPresetEditorDraft d) {
        d.calibrations[1].iccPath = "/user/icc/mine.icc";
        return d;
    });
    EXPECT_FALSE(model->canDeleteIccProfile(mine));
    EXPECT_FALSE(model->deleteImportedIccProfile(mine));
    EXPECT_EQ(code(*model), Code::iccProfileInUse);
    EXPECT_FALSE(model->canDeleteIccProfile({"/res/icc/film.icc", "Film", true, false}));

    const IccProfileItem other{"/user/icc/other.icc", "Other", false, true};
    // The engine answers a deletion with a text: a filled one is the reason for a failure, an
    // empty one means success.
    presets.deleteIccAnswer = "busy";
    EXPECT_FALSE(model->deleteImportedIccProfile(other));
    EXPECT_EQ(model->error(),
              (PresetEditorError{Code::iccDeleteFailed, "delete ICC: FfiException: busy"}));
    presets.deleteIccAnswer = "";
    // The library is read again after a deletion. The catalogue is therefore shortened beforehand,
    // and the list goes from three profiles to one.
    presets.iccCatalogue =
        R"([{"path":"/res/icc/film.icc","name":"Film","isSystem":true,"isManaged":false}])";
    EXPECT_TRUE(model->deleteImportedIccProfile(other));
    EXPECT_EQ(model->iccProfiles().size(), 1);
    EXPECT_EQ(model->error(), std::nullopt);
}

}  // namespace
