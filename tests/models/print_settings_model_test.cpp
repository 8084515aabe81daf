// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The print settings model over the fake engine and a preset repository set up by the test.
#include "models/print_settings_model.h"

#include <gtest/gtest.h>

#include "models_test_support.h"

using namespace vesk;
using namespace std::chrono_literals;
using models::PendingEdits;
using models::PrintSettingsModel;
using models::SettingMismatch;
using records::PrintSettings;

namespace {

// Serves both as the selected printer and, through value(), as the key under which the repository
// keeps that printer's ink and quality rows.
const records::PresetRef kPrinter(records::PresetOrigin::system, "p1");

// Tests the model that the application state itself uses, so the wiring between state, model and
// preset repository is in place. Tests that need an untouched model build their own.
class PrintSettingsModelTest : public test::ModelsTest {
protected:
    void SetUp() override {
        ModelsTest::SetUp();
        // Comes before the connections, so signals sent during initialization are not counted.
        initializeState();
        QObject::connect(&settings, &models::SettingsSync::runtimeSettingsSettled,
                         [this] { ++flushedCalls; });
        QObject::connect(&settings, &models::SettingsSync::runtimeSettingsEdited,
                         [this] { ++pendingCalls; });
    }

    // Loads the engine's record, with the printer, its options at "720dpi" and one layer order.
    void loadConfigured() {
        // Sets up a record whose values are all on offer, so engineMismatches() is empty until a
        // test changes something. The option lists hold the values a default record uses;
        // resolution and driver are set explicitly, together with the lists that contain them.
        presets.local.printerRef = kPrinter;
        presets.options = records::PrintEngineOptionCapabilities{{{"Rear", "Rear"}},
                                                                 {{"Adaptive", "Adaptive"}},
                                                                 {{"Auto", "Auto"}},
                                                                 {{"Bidirectional", "Both"}},
                                                                 true};
        model.settings.resolution = "720dpi";
        model.resolutions = {{"720dpi", "720", 0}};
        model.drivers = {{"d1", "Driver", 0}};
        model.layerOrders = {{"WhiteOverColor", "White over colour", 0}};
        model.settings.printerDriver = "d1";
        // Loads both halves: what the engine offers, then the record that is checked against it.
        settings.loadOptions();
        settings.loadSettings();
    }

    // The model the state is built with, under test here.
    PrintSettingsModel& settings = *ModelsTest::settings;
    int flushedCalls = 0;
    int pendingCalls = 0;
};

// --- Setters ---

struct SetterCase {
    // Names the case in failure output. The test of the engine that is not editable also looks at
    // its start: "preview plane" marks the edits that are still allowed.
    const char* name;
    std::function<void(PrintSettingsModel&)> set;
    // Tells from the record alone whether the edit arrived, after any limiting.
    std::function<bool(const PrintSettings&)> stored;
    // Whether the edit must raise configurationRevision() by one; page, artwork and layout edits
    // do not.
    bool bump;
};

// One edit through each setter, with what it stores.
std::vector<SetterCase> setterCases() {
    // Several inputs lie out of range to show the limits: a height of 20000 is stored as 10000, a
    // width of -3 as 0, 5000 columns as 999 and 0 rows as 1. White choke and repeat mode are
    // stored as given, and a preview plane of "overlay" is stored as "color". Committing a drag
    // has no value of its own, so its check accepts any record.
    return {
        {"page width", [](auto& m) { m.setPageWidthMM(210); },
         [](auto& s) { return s.pageWidthMM == 210; }, false},
        {"page height", [](auto& m) { m.setPageHeightMM(297); },
         [](auto& s) { return s.pageHeightMM == 297; }, false},
        {"page height limit", [](auto& m) { m.setPageHeightMM(20000); },
         [](auto& s) { return s.pageHeightMM == 10000; }, false},
        {"artwork width", [](auto& m) { m.setImageWidthMM(-3); },
         [](auto& s) { return s.imageWidthMM == 0; }, false},
        {"mirror", [](auto& m) { m.setImageMirrorHorizontal(true); },
         [](auto& s) { return s.imageMirrorHorizontal && s.effectiveMirrorHorizontal; }, false},
        {"keep aspect", [](auto& m) { m.setKeepAspectRatio(false); },
         [](auto& s) { return !s.keepAspectRatio; }, false},
        {"repeat mode, unchecked", [](auto& m) { m.setLayoutRepeatMode("tiles"); },
         [](auto& s) { return s.layoutRepeatMode == "tiles"; }, false},
        {"columns", [](auto& m) { m.setLayoutArrayColumns(5000); },
         [](auto& s) { return s.layoutArrayColumns == 999; }, false},
        {"rows", [](auto& m) { m.setLayoutArrayRows(0); },
         [](auto& s) { return s.layoutArrayRows == 1; }, false},
        {"spacing", [](auto& m) { m.setLayoutArraySpacingMM(-1); },
         [](auto& s) { return s.layoutArraySpacingMM == 0; }, false},
        {"commit of a drag", [](auto& m) { m.commitImageRect(); }, [](auto&) { return true; },
         false},
        {"layer order", [](auto& m) { m.setLayerOrder("ColorOverWhite"); },
         [](auto& s) { return s.layerOrder == "ColorOverWhite"; }, true},
        {"auto mirror", [](auto& m) { m.setAutoMirrorByLayerOrder(true); },
         [](auto& s) { return s.autoMirrorByLayerOrder && s.effectiveMirrorHorizontal; }, true},
        {"white choke, unlimited", [](auto& m) { m.setWhiteChokeMM(-2.5); },
         [](auto& s) { return s.whiteChokeMM == -2.5; }, true},
        {"white background", [](auto& m) { m.setRemoveWhiteBackground(true); },
         [](auto& s) { return s.removeWhiteBackground; }, true},
        {"white plate", [](auto& m) { m.setWhitePlateMode("FillAll"); },
         [](auto& s) { return s.whitePlateMode == "FillAll"; }, true},
        {"content mode", [](auto& m) { m.setPrintContentMode("WhiteOnly"); },
         [](auto& s) { return s.printContentMode == "WhiteOnly"; }, true},
        {"preview plane", [](auto& m) { m.setPreviewPlane("white"); },
         [](auto& s) { return s.previewPlane == "white"; }, true},
        {"preview plane other", [](auto& m) { m.setPreviewPlane("overlay"); },
         [](auto& s) { return s.previewPlane == "color"; }, true},
    };
}

TEST_F(PrintSettingsModelTest, EachSetterStoresItsValueAndRaisesTheRevisionOnlyForConfiguration) {
    for (const SetterCase& c : setterCases()) {
        SCOPED_TRACE(c.name);
        // A new model for each case starts at revision 0 with nothing pending, so the checks see
        // the effect of this one edit.
        PrintSettingsModel fresh(scheduler, *wrapper, presets);
        QSignalSpy pending(&fresh, &models::SettingsSync::runtimeSettingsEdited);
        QSignalSpy spy(&fresh, &core::Observable::changed);
        c.set(fresh);
        EXPECT_TRUE(c.stored(fresh.settings()));
        EXPECT_EQ(fresh.configurationRevision(), c.bump ? 1 : 0);
        // Holds for layout edits as well: they wait to be pushed although they leave the revision
        // alone.
        EXPECT_TRUE(fresh.runtimeSettingsPending());
        EXPECT_EQ(pending.count(), 1);
        EXPECT_EQ(spy.count(), 1);
    }
}

// A runtime that is not ready (starting, or degraded without its driver data) takes no edits:
// the record stays as the engine holds it, so nothing waits to be pushed over it. Which plane
// the soft proof shows is browsing, and still changes.
TEST_F(PrintSettingsModelTest, WhileTheEngineIsNotEditableOnlyThePreviewPlaneChanges) {
    for (const SetterCase& c : setterCases()) {
        SCOPED_TRACE(c.name);
        PrintSettingsModel fresh(scheduler, *wrapper, presets);
        // Done before the spy is created, because switching the flag can itself notify.
        fresh.setEngineEditable(false);
        // A copy, not a reference, so it still holds the old values after the edit.
        const PrintSettings before = fresh.settings();
        QSignalSpy spy(&fresh, &core::Observable::changed);
        c.set(fresh);
        // A prefix match, so it covers both preview plane cases.
        const bool plane = QByteArray(c.name).startsWith("preview plane");
        EXPECT_EQ(fresh.runtimeSettingsPending(), plane);
        EXPECT_EQ(spy.count(), plane ? 1 : 0);
        // An allowed edit must have stored its value; a blocked one must leave the whole record
        // equal to the copy, not just its own field.
        EXPECT_TRUE(plane ? c.stored(fresh.settings()) : fresh.settings() == before);
    }
    settings.setEngineEditable(false);
    // A live drag never becomes pending, so it needs its own check: the artwork width must stay at
    // its default.
    settings.setImageRectMM(1, 2, 30, 40, true);
    EXPECT_EQ(settings.settings().imageWidthMM, PrintSettings().imageWidthMM) << "a live drag";

    QSignalSpy spy(&settings, &core::Observable::changed);
    settings.setEngineEditable(true);
    EXPECT_EQ(spy.count(), 1) << "the panel enables its fields again";
    // The same kind of edit that was ignored above is taken again once the engine is editable.
    settings.setPageHeightMM(297);
    EXPECT_EQ(settings.settings().pageHeightMM, 297);
}

TEST_F(PrintSettingsModelTest, IgnoredEditsChangeNothingAndNotifyNoOne) {
    // In this mode the column and row setters do nothing, while the default mode accepts them.
    settings.setLayoutRepeatMode("fill");
    const PrintSettings before = settings.settings();
    const qint64 revision = settings.configurationRevision();
    QSignalSpy spy(&settings, &core::Observable::changed);
    settings.setLayoutArrayColumns(5);
    settings.setLayoutArrayRows(5);
    // An unknown content mode is ignored, unlike an unknown repeat mode, which is stored
    // unchecked.
    settings.setPrintContentMode("Other");
    EXPECT_EQ(settings.settings(), before);
    EXPECT_EQ(settings.configurationRevision(), revision);
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(PrintSettingsModelTest, ADragOnlyNotifiesUntilItIsCommitted) {
    QSignalSpy spy(&settings, &core::Observable::changed);
    // The last argument marks the rectangle as part of a drag in progress: views are told to
    // follow it, but no edit is announced for pushing.
    settings.setImageRectMM(1, 2, 30, 40, true);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(settings.runtimeSettingsPending());
    EXPECT_EQ(pendingCalls, 0);
    // The commit turns the rectangle already in the record into one pending edit, however many
    // steps the drag had.
    settings.commitImageRect();
    EXPECT_TRUE(settings.runtimeSettingsPending());
    EXPECT_EQ(pendingCalls, 1);
}

// --- Geometry constraints ---

TEST_F(PrintSettingsModelTest, TheArtworkIsShrunkIntoThePageWithOneFactor) {
    struct Case {
        const char* name;
        // Page size and the printer's width limit. A zero page side, or a zero limit, means no
        // limit.
        double pageW, pageH, maxW;
        double x, y, w, h;
        std::function<void(PrintSettingsModel&)> edit;
        double expectPageW, expectX, expectY, expectW, expectH;
    };
    // Size is settled before position. In the last case 200 × 50 on a 100 × 50 page shrinks by 0.5
    // to 100 × 25; x = -5 becomes 0, and y = 80 becomes 50 - 25 = 25, which needs the shrunken
    // height. An offset of 190 for a 20 wide artwork on a 200 wide page becomes 180. Without a
    // page the size is kept and the offsets go to 0.
    const Case cases[] = {
        {"wider than the page", 200, 100, 335, 0, 0, 400, 100,
         [](auto& m) { m.setImageWidthMM(400); }, 200, 0, 0, 200, 50},
        {"no page limits nothing", 0, 0, 335, 5, 5, 400, 100,
         [](auto& m) { m.setImageWidthMM(400); }, 0, 0, 0, 400, 100},
        {"never enlarged", 200, 100, 335, 0, 0, 20, 10, [](auto& m) { m.setPageHeightMM(100); },
         200, 0, 0, 20, 10},
        {"offset pulled back", 200, 100, 335, 190, 95, 20, 10,
         [](auto& m) { m.setPageHeightMM(100); }, 200, 180, 90, 20, 10},
        {"page width at the printer's limit", 100, 100, 335, 0, 0, 10, 10,
         [](auto& m) { m.setPageWidthMM(400); }, 335, 0, 0, 10, 10},
        {"no printer limit", 100, 100, 0, 0, 0, 10, 10, [](auto& m) { m.setPageWidthMM(400); }, 400,
         0, 0, 10, 10},
        {"negative page width", 100, 100, 335, 0, 0, 10, 10, [](auto& m) { m.setPageWidthMM(-5); },
         0, 0, 0, 10, 10},
        {"x limited by the artwork", 100, 100, 335, 0, 0, 30, 10,
         [](auto& m) { m.setImageXMM(90); }, 100, 70, 0, 30, 10},
        {"drag rectangle constrained", 100, 50, 335, 0, 0, 10, 10,
         [](auto& m) { m.setImageRectMM(-5, 80, 200, 50, false); }, 100, 0, 25, 100, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.settings = PrintSettings({.pageWidthMM = c.pageW,
                                        .maxPageWidthMM = c.maxW,
                                        .pageHeightMM = c.pageH,
                                        .imageXMM = c.x,
                                        .imageYMM = c.y,
                                        .imageWidthMM = c.w,
                                        .imageHeightMM = c.h});
        // Takes the case's record from the engine and drops the edit the previous case left
        // pending.
        settings.loadSettings();
        c.edit(settings);
        const PrintSettings& s = settings.settings();
        EXPECT_EQ(s.pageWidthMM, c.expectPageW);
        // The artwork values can come out of a multiplication, so they are compared with a small
        // tolerance; the page width is stored or cut to a limit and must match exactly.
        EXPECT_DOUBLE_EQ(s.imageXMM, c.expectX);
        EXPECT_DOUBLE_EQ(s.imageYMM, c.expectY);
        EXPECT_DOUBLE_EQ(s.imageWidthMM, c.expectW);
        EXPECT_DOUBLE_EQ(s.imageHeightMM, c.expectH);
    }
}

TEST_F(PrintSettingsModelTest, RotationSwapsTheSidesOnlyWhenCrossingAQuarterTurn) {
    struct Step {
        qint64 degrees;
        // The angle after wrapping into one turn: -90 becomes 270, 450 becomes 90 and -360 becomes
        // 0.
        qint64 stored;
        double width;
    };
    model.settings = PrintSettings({.imageWidthMM = 40, .imageHeightMM = 10});
    settings.loadSettings();
    // The steps build on each other. Going from 0 to 270 swaps 40 × 10 into 10 × 40; 90 and 270
    // are both quarter turns, so moving between them swaps nothing, and 180 swaps back. 45 is
    // stored but counts as unturned, so the step to 90 swaps again.
    const Step steps[] = {
        {-90, 270, 10}, {450, 90, 10}, {270, 270, 10}, {180, 180, 40},
        {-360, 0, 40},  {45, 45, 40},  {90, 90, 10},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.degrees);
        settings.setImageRotationDegrees(step.degrees);
        EXPECT_EQ(settings.settings().imageRotationDegrees, step.stored);
        EXPECT_EQ(settings.settings().imageWidthMM, step.width);
        // The sides always add up to 40 + 10, so the height must have taken the side the width
        // gave up.
        EXPECT_EQ(settings.settings().imageWidthMM + settings.settings().imageHeightMM, 50);
    }
}

TEST_F(PrintSettingsModelTest, TheMirrorFollowsTheLayerOrderWhileLocked) {
    settings.setAutoMirrorByLayerOrder(true);
    // The choice is kept while the lock is on, but the layer order decides the effective mirror
    // until the lock ends.
    settings.setImageMirrorHorizontal(false);
    EXPECT_TRUE(settings.layoutMirrorLocked());
    EXPECT_TRUE(settings.settings().effectiveMirrorHorizontal) << "white over colour";
    settings.setLayerOrder("ColorOverWhite");
    EXPECT_FALSE(settings.settings().effectiveMirrorHorizontal);
    // Back to the order that would mirror, so the false result below can only come from the lock
    // ending.
    settings.setLayerOrder("WhiteOverColor");
    // With a single plate there is no layer order to follow, so the lock is released although auto
    // mirror stays on.
    settings.setPrintContentMode("WhiteOnly");
    EXPECT_FALSE(settings.layoutMirrorLocked());
    EXPECT_FALSE(settings.settings().effectiveMirrorHorizontal) << "the user's choice again";
}

// --- Flush ---

TEST_F(PrintSettingsModelTest, TwoEditsAreFlushedAsOneApplyOfTheLatestValues) {
    settings.loadSettings();
    // Counts from here, so a signal from the load is not taken for one from the flush.
    flushedCalls = 0;
    // False is also the answer when there was nothing to push, so the return value alone does not
    // mean that the engine refused.
    EXPECT_FALSE(settings.flushRuntimeSettings()) << "nothing pending";
    EXPECT_EQ(calls("rip_controller_set_settings"), 0);

    settings.setPageWidthMM(200);
    settings.setPageHeightMM(150);
    const qint64 revision = settings.configurationRevision();
    EXPECT_TRUE(settings.flushRuntimeSettings());
    // Both edits travel in one call that carries the whole record, not in one call per field.
    ASSERT_EQ(model.applied.size(), 1u);
    EXPECT_EQ(model.applied[0].pageWidthMM, 200);
    EXPECT_EQ(model.applied[0].pageHeightMM, 150);
    EXPECT_EQ(flushedCalls, 1);
    EXPECT_FALSE(settings.runtimeSettingsPending());
    EXPECT_EQ(settings.configurationRevision(), revision) << "the verdict did not change";

    // Changes the engine's verdict on the preset, not its answer to the apply. The flush below
    // therefore still succeeds, and since a page width edit never raises the revision, the
    // increase comes from the new verdict.
    model.presetCompatible = false;
    model.presetCompatibilityError = "ink does not fit";
    settings.setPageWidthMM(100);
    EXPECT_TRUE(settings.flushRuntimeSettings());
    EXPECT_EQ(settings.configurationRevision(), revision + 1);
    EXPECT_EQ(settings.presetCompatibilityError(), "ink does not fit");
}

TEST_F(PrintSettingsModelTest, ARefusedFlushKeepsTheEditsAndSavesNothing) {
    settings.setPageWidthMM(200);
    // A status other than 0 makes the engine refuse the apply.
    model.applyStatus = 2;
    model.applyError = "whiteChokeMM must be from 0 to 2";
    EXPECT_FALSE(settings.flushRuntimeSettings());
    EXPECT_TRUE(settings.runtimeSettingsPending());
    EXPECT_EQ(settings.flushRefusal(), "whiteChokeMM must be from 0 to 2") << "the engine's words";
    EXPECT_EQ(flushedCalls, 0);
    // Saving pushes the pending edits first and gives up when that fails, so the engine never
    // saves a record without them.
    EXPECT_FALSE(settings.saveSettings());
    EXPECT_EQ(calls("rip_controller_save_settings"), 0);

    model.applyStatus = 0;
    // No new edit was made in between: the refused one was still pending and is sent as it was.
    EXPECT_TRUE(settings.flushRuntimeSettings()) << "offered again";
    EXPECT_EQ(model.applied.back().pageWidthMM, 200);
    // A successful flush clears the text of the earlier refusal.
    EXPECT_EQ(settings.flushRefusal(), "");
}

// --- Loads ---

TEST_F(PrintSettingsModelTest, ASettingsLoadDropsOrKeepsPendingEdits) {
    model.settings.whiteChokeMM = 0.1;
    settings.loadSettings();
    settings.setWhiteChokeMM(0.9);

    // The engine came back to ready: the edits go to it first.
    settings.loadSettings(PendingEdits::keep);
    EXPECT_EQ(settings.settings().whiteChokeMM, 0.9);
    EXPECT_EQ(model.settings.whiteChokeMM, 0.9);
    EXPECT_FALSE(settings.runtimeSettingsPending());

    // When the engine refuses them they stay, still pending.
    settings.setWhiteChokeMM(0.4);
    model.applyStatus = 1;
    // The refused push ends the load before the read, which would otherwise bring back the
    // engine's 0.9.
    settings.loadSettings(PendingEdits::keep);
    EXPECT_EQ(settings.settings().whiteChokeMM, 0.4);
    EXPECT_TRUE(settings.runtimeSettingsPending());

    // Another project: its record replaces them.
    settings.loadSettings(PendingEdits::drop);
    EXPECT_EQ(settings.settings().whiteChokeMM, 0.9);
    EXPECT_FALSE(settings.runtimeSettingsPending());
}

// A preset or printer change reloads everything from the engine, which must hold the edits
// first; the repository of those changes pushes them through this model.
TEST_F(PrintSettingsModelTest, AReloadAfterAProfileChangePushesTheEditsFirstAndStopsWhenRefused) {
    // The repository must hold this very model, or a preset change would have no way to push the
    // edits.
    EXPECT_EQ(presets.pendingEdits(), &settings);
    model.settings.whiteChokeMM = 0.1;
    settings.loadSettings();
    settings.setWhiteChokeMM(0.9);
    model.applyStatus = 1;
    // Counted before the call, because a refused push must stop the reload before the record is
    // read.
    const int reads = calls("rip_controller_get_settings");
    EXPECT_FALSE(settings.reloadAfterProfileChange());
    EXPECT_EQ(calls("rip_controller_get_settings"), reads) << "reloaded over refused edits";
    EXPECT_EQ(settings.settings().whiteChokeMM, 0.9);
    EXPECT_TRUE(settings.runtimeSettingsPending());

    model.applyStatus = 0;
    // Without the push the reload would bring back 0.1, so finding 0.9 on both sides shows that
    // the edit went first.
    EXPECT_TRUE(settings.reloadAfterProfileChange());
    EXPECT_EQ(model.settings.whiteChokeMM, 0.9) << "the engine holds the edit";
    EXPECT_EQ(settings.settings().whiteChokeMM, 0.9);
    EXPECT_FALSE(settings.runtimeSettingsPending());
}

// A degraded engine still holds the page's record but has no presets to give.
TEST_F(PrintSettingsModelTest, WhileTheEngineIsNotEditableALoadReadsTheRecordAndNoPresets) {
    // Starts with the options loaded, so that their absence further down is the work of the loads
    // made while the engine is not editable.
    loadConfigured();
    ASSERT_TRUE(settings.engineOptionsLoaded());
    settings.setEngineEditable(false);
    presets.calls.clear();
    // Differs from what the model holds, so finding 0.4 there shows that the record was really
    // read.
    model.settings.whiteChokeMM = 0.4;
    settings.loadOptions();
    settings.loadSettings();
    EXPECT_EQ(settings.settings().whiteChokeMM, 0.4);
    // No repository call of any kind, not merely no successful one.
    EXPECT_EQ(presets.calls, (std::map<QString, int>{}));
    EXPECT_FALSE(settings.engineOptionsLoaded());
    // Missing options are no failure here, so the operator gets no error text.
    EXPECT_EQ(settings.engineOptionsError(), "");
    EXPECT_TRUE(settings.inkPresets().isEmpty());
}

TEST_F(PrintSettingsModelTest, TheQueueListIsAwaitedAndPendingEditsSurviveTheReload) {
    // While the engine reports that it is still listing printers, loadOptions() starts polling
    // instead of treating the list as final.
    model.printerQueueLoading = true;
    settings.loadOptions();
    EXPECT_TRUE(settings.printerQueueLoading());
    EXPECT_TRUE(settings.waitingForPrinterQueues());
    // Made during the wait, so it is pending when the list arrives and the model refreshes.
    settings.setPageWidthMM(123);
    advance(1s);
    EXPECT_TRUE(settings.printerQueueLoading());

    const qint64 revision = settings.configurationRevision();
    // Taken before the list is ready: finishing the wait must enumerate the printers exactly once
    // more.
    const int enumerations = calls("rip_controller_enumerate_printers");
    model.printerQueueLoading = false;
    advance(100ms);
    EXPECT_FALSE(settings.printerQueueLoading());
    EXPECT_FALSE(settings.waitingForPrinterQueues());
    EXPECT_EQ(calls("rip_controller_enumerate_printers"), enumerations + 1);
    // The page width edit does not raise the revision, so this step comes from the arrival of the
    // list.
    EXPECT_EQ(settings.configurationRevision(), revision + 1);
    EXPECT_EQ(settings.settings().pageWidthMM, 123) << "pending edits are not overwritten";
    // The record was not read at all, which is why the 123 could not be overwritten.
    EXPECT_EQ(calls("rip_controller_get_settings"), 0);

    // Disposal of the controller stops the wait; the list counts as loading again.
    model.printerQueueLoading = true;
    settings.loadOptions();
    settings.prepareForControllerDisposal();
    // Counted after the preparation: another poll would go to a controller that is about to be
    // gone.
    const int polls = calls("rip_controller_printer_queue_loading");
    advance(1s);
    EXPECT_EQ(calls("rip_controller_printer_queue_loading"), polls);
    EXPECT_TRUE(settings.printerQueueLoading());
}

TEST_F(PrintSettingsModelTest, ProfileStateOffersCompatibleInksAndQualitiesWithTheirResolution) {
    const records::PresetRef ink(records::PresetOrigin::system, "ink1");
    const records::PresetRef q1(records::PresetOrigin::system, "q1");
    const records::PresetRef q2(records::PresetOrigin::system, "q2");
    // The printer and an ink are selected. Qualities are offered only with both, as the end of the
    // test shows.
    presets.local = {kPrinter, ink, std::nullopt};
    // The second ink is not compatible with the printer and must be missing from the offer.
    presets.inkRows[kPrinter.value()] = {
        {records::PresetKind::ink, ink, "CMYK+W", "6 channels", true, ""},
        {records::PresetKind::ink, {records::PresetOrigin::user, "x"}, "Old", "", false, "no"},
    };
    // Unlike inks, an incompatible quality stays in the list with its flag set to false.
    presets.qualityRows[kPrinter.value()] = {
        {records::PresetKind::quality, q1, "Fine", "", true, ""},
        {records::PresetKind::quality, q2, "Draft", "", false, ""},
    };
    // A quality without a readable resolution is still listed, with an empty text in its place.
    presets.qualityResolutions[q1.value()] = "1440dpi";  // q2's draft cannot be read
    settings.loadOptions();

    EXPECT_EQ(settings.selectedInkRef(), "system:ink1");
    EXPECT_EQ(settings.inkPresets(),
              (QList<records::InkPreset>{{"system:ink1", "CMYK+W", "6 channels", true}}));
    EXPECT_EQ(settings.qualityPresets(),
              (QList<records::QualityPreset>{{"system:q1", "Fine", "1440dpi", true},
                                             {"system:q2", "Draft", "", false}}));

    // Without a selected ink no quality is offered.
    presets.local.inkRef.reset();
    settings.loadOptions();
    EXPECT_TRUE(settings.qualityPresets().isEmpty());
}

TEST_F(PrintSettingsModelTest, EngineOptionFailuresBecomeAnErrorTextOrNothing) {
    struct Case {
        const char* name;
        // The text the repository fails with. The model tells the cases apart by this text, so its
        // wording matters.
        QString failure;
        // What the model shows for it; empty when the failure just means waiting.
        QString error;
    };
    // Options that are not ready give no error, a resolution without options is reported as an
    // incompatible preset with the record's "720dpi", and anything else is passed on behind a
    // prefix.
    const Case cases[] = {
        {"still loading", "Print engine options are not ready", ""},
        {"no options", "no options for this resolution",
         "Incompatible preset: resolution = 720dpi"},
        {"other", "driver gone", "load print engine options: driver gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the options and the record, so each case begins from a successful load and the
        // failure has something to clear.
        loadConfigured();
        presets.options.reset();
        presets.optionsFailure = c.failure;
        settings.loadOptions();
        EXPECT_FALSE(settings.engineOptionsLoaded());
        EXPECT_EQ(settings.engineOptionsError(), c.error);
        // Waiting leaves the selection compatible; it counts as incompatible just when there is an
        // error text.
        EXPECT_EQ(settings.presetSelectionCompatible(), c.error.isEmpty());
        // With no options there is nothing to compare against, so the failure is reported once and
        // not as a mismatch per field as well.
        EXPECT_TRUE(settings.engineMismatches().isEmpty());
    }
}

TEST_F(PrintSettingsModelTest, MismatchesNameTheValuesTheEngineDoesNotOffer) {
    struct Case {
        const char* name;
        // Changes the engine or the repository after the common setup, so a case states just what
        // differs from a matching configuration.
        std::function<void(test::ModelEngine&, test::FakePresetRepository&)> setUp;
        // The order counts, since lists are compared element by element: dither comes before
        // weave, and weave before direction.
        QList<SettingMismatch> expected;
    };
    // Empty lists are not treated alike: without drivers the driver goes unchecked, while an empty
    // slot list makes "Rear" a mismatch. A feather edge of 1.0 counts as off and passes without
    // feather support, but 0.5 does not. The layer order matters only when both plates are
    // printed.
    const Case cases[] = {
        {"all offered", [](auto&, auto&) {}, {}},
        {"driver and resolution",
         [](auto& m, auto&) {
             m.settings.printerDriver = "d9";
             m.resolutions = {{"360dpi", "360", 0}};
         },
         {{"driver", "d9"}, {"resolution", "720dpi"}}},
        {"no driver list, no driver check",
         [](auto& m, auto&) {
             m.drivers.clear();
             m.settings.printerDriver = "d9";
         },
         {}},
        {"an empty slot list still checks",
         [](auto&, auto& p) { p.options->inputSlots.clear(); },
         {{"inputSlot", "Rear"}}},
        {"direction, dither and weave in order",
         [](auto& m, auto&) {
             m.settings.bidirectionalPrinting = false;
             m.settings.weave = "Off";
             m.settings.ditherAlgorithm = "Error";
         },
         {{"dither", "Error"}, {"weave", "Off"}, {"printingDirection", "Unidirectional"}}},
        {"feather without support",
         [](auto& m, auto& p) {
             p.options->featherSupported = false;
             m.settings.escIFeatherEdge = 0.5;
         },
         {{"feather", "0.5"}}},
        {"feather off is fine",
         [](auto& m, auto& p) {
             p.options->featherSupported = false;
             m.settings.escIFeatherEdge = 1.0;
         },
         {}},
        {"layer order with both plates",
         [](auto& m, auto&) { m.settings.layerOrder = "Stacked"; },
         {{"layerOrder", "Stacked"}}},
        {"layer order ignored for one plate",
         [](auto& m, auto&) {
             m.settings.layerOrder = "Stacked";
             m.settings.printContentMode = "ColorOnly";
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before loadConfigured(), which writes the resolution and the driver into this
        // fresh record. Otherwise a value such as weave "Off" would carry over into later cases.
        model.settings = PrintSettings();
        loadConfigured();
        c.setUp(model, presets);
        // Both loads are repeated because a case may have changed the options, the record or both.
        settings.loadOptions();
        settings.loadSettings();
        EXPECT_EQ(settings.engineMismatches(), c.expected);
        EXPECT_EQ(settings.presetSelectionCompatible(), c.expected.isEmpty());
    }
}

// --- Pass-throughs ---

TEST_F(PrintSettingsModelTest, TheWhiteAreaIsRoundedAndLimitedAndStoredWhenAccepted) {
    // Halves round up, so 2.5 is sent as 3, and negative values become 0. The limit must be
    // applied before the value is narrowed: 1e12 does not fit into 32 bits and is sent as
    // 100000000. The last pair leaves 1234 in the record, which the refusal below relies on.
    const std::pair<double, std::int32_t> cases[] = {
        {2.5, 3}, {-1, 0}, {1e12, 100000000}, {-2.5, 0}, {1234.4, 1234}};
    for (const auto& [given, sent] : cases) {
        SCOPED_TRACE(given);
        // An empty answer means the engine accepted the value; otherwise its text is returned to
        // the caller.
        EXPECT_EQ(settings.setAutoHeadCleanWhiteAreaMM2(given), "");
        EXPECT_EQ(model.lastWhiteArea, sent);
        EXPECT_EQ(settings.settings().autoHeadCleanWhiteAreaMM2, sent);
    }
    model.maintenanceAnswer = "error: out of range";
    QSignalSpy spy(&settings, &core::Observable::changed);
    EXPECT_EQ(settings.setAutoHeadCleanWhiteAreaMM2(77), "error: out of range");
    // The refused 77 is not stored, so the record still agrees with the engine.
    EXPECT_EQ(settings.settings().autoHeadCleanWhiteAreaMM2, 1234);
    // Listeners are told after a refusal as well, so a field showing 77 can return to 1234.
    EXPECT_EQ(spy.count(), 1);
    // The value goes straight to the engine and never joins the edits waiting for a flush.
    EXPECT_FALSE(settings.runtimeSettingsPending());
}

TEST_F(PrintSettingsModelTest, CopiesAreWhatTheEngineKeeps) {
    // The engine cuts the number down, so the model has to read it back: 25 are asked for and 10
    // are kept.
    model.copiesLimit = 10;
    settings.setPrintCopies(25);
    EXPECT_EQ(settings.printCopies(), 10);
    // The number of copies counts as configuration and raises the revision once, although it
    // bypasses the pending edits.
    EXPECT_EQ(settings.configurationRevision(), 1);
    EXPECT_FALSE(settings.runtimeSettingsPending());
}

}  // namespace
