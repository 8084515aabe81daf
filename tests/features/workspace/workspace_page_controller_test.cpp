// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The workspace page's logic over the shared models on the fake engine and the dock's
// in-memory repository.
#include "features/workspace/logic/workspace_page_controller.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "dock_repository.h"
#include "features/projects/logic/workspace_replacement_controller.h"
#include "features/workspace/logic/workspace_print_action.h"
#include "models/job_model.h"
#include "models/maintenance_lock.h"
#include "models/print_settings_model.h"
#include "models_test_support.h"

using namespace vesk;
using namespace std::chrono_literals;
using records::PresetKind;
using records::PresetRef;
using test::systemRef;
using test::userRef;
using workspace::WorkspacePageController;

namespace {

// Puts the controller on the fake engine, with a clock and frames that the tests move by hand.
// Work the controller defers runs only in frame() or advance(), so a test can check what has
// happened before and after it.
class WorkspacePageControllerTest : public test::ModelsTest {
protected:
    void SetUp() override {
        ModelsTest::SetUp();
        // The two printers differ in what the maintenance lock follows: p1, selected at the start,
        // offers maintenance, and the custom p2 does not.
        repository.addPrinter("p1", "Film A3", records::printer_class::withMaintenance);
        repository.addPrinter("p2", "Custom", records::printer_class::custom);
        repository.local.printerRef = userRef("p1");
        model.maintenanceActions = 1;
        settings = std::make_unique<models::PrintSettingsModel>(scheduler, *wrapper, repository);
        jobs.emplace(scheduler, *wrapper, *settings);
    }

    void TearDown() override {
        // The controller was given the state of the base class by reference, so it goes before the
        // base tears that down.
        controller.reset();
        ModelsTest::TearDown();
    }

    // Separate from SetUp because the state must exist first: a test calls makeState() or
    // initializeState() before this. The error spy is bound to this controller and starts at zero.
    void makeController() {
        controller = std::make_unique<WorkspacePageController>(WorkspacePageController::Services{
            scheduler, *state, *settings, *jobs, repository, lock, replacement});
        errors = std::make_unique<QSignalSpy>(controller.get(),
                                              &WorkspacePageController::configurationError);
    }

    // The actions waiting for the end of the frame.
    void frame() { scheduler.flush(); }
    // Counts since the log was last cleared. Tests clear it after their setup, so that only the
    // reads of the step at hand are counted.
    qsizetype reads(const char* operation) { return repository.log.count(operation); }

    test::DockRepository repository;
    std::optional<models::JobModel> jobs;
    models::MaintenanceLock lock;
    projects::WorkspaceReplacementController replacement;
    std::unique_ptr<WorkspacePageController> controller;
    std::unique_ptr<QSignalSpy> errors;
};

TEST_F(WorkspacePageControllerTest, TheDockLoadsOnceOnTheFirstFrameAfterTheEngineExists) {
    // A state whose engine has not been initialized: a sync now must not lead to a load, not even
    // after a frame.
    state = makeState();
    makeController();
    controller->syncInitialized();
    frame();
    EXPECT_EQ(reads("printers"), 0) << "no controller yet";

    const auto done = drive(scheduler, state->initialize("/res", "/user", "/cache", std::nullopt));
    ASSERT_FALSE(done->error) << done->errorText().toStdString();
    repository.log.clear();
    // Three syncs before one frame lead to one load. The load is deferred, so the count is still
    // zero until frame() runs.
    controller->syncInitialized();
    controller->syncInitialized();
    controller->syncInitialized();
    EXPECT_EQ(reads("printers"), 0) << "waits for the frame";
    frame();
    EXPECT_EQ(reads("printers"), 1);
    EXPECT_EQ(controller->dock().selectedPrinterRef(), userRef("p1"));
    EXPECT_TRUE(lock.visible()) << "the lock follows the loaded printer";

    // Once the dock has loaded, another sync does nothing, even with a frame after it.
    controller->syncInitialized();
    frame();
    EXPECT_EQ(reads("printers"), 1);
}

TEST_F(WorkspacePageControllerTest, TheEndOfAQueueReloadRefreshesThePrintersUnlessItRestarts) {
    initializeState();
    makeController();
    // The flag belongs to the fake engine. loadOptions() makes the settings see it go up, and the
    // 200 ms give them time to notice by themselves that it went down.
    model.printerQueueLoading = true;
    settings->loadOptions();
    model.printerQueueLoading = false;
    advance(200ms);
    ASSERT_FALSE(settings->printerQueueLoading());
    EXPECT_EQ(reads("printers"), 0) << "before the initial load nothing is refreshed";

    controller->syncInitialized();
    frame();
    // The same start and end of a reload as before, now after the initial load, so this time the
    // end brings one read of the printers.
    repository.log.clear();
    model.printerQueueLoading = true;
    settings->loadOptions();
    model.printerQueueLoading = false;
    advance(200ms);
    EXPECT_EQ(reads("printers"), 1);

    // Done, then loading again before the frame: the refresh is dropped.
    repository.log.clear();
    model.printerQueueLoading = true;
    settings->loadOptions();
    model.printerQueueLoading = false;
    // Here loadOptions() itself picks up the end, without moving the clock. The refresh it leaves
    // for the frame is still waiting when the next lines start another reload, and the frame then
    // has to find it void.
    settings->loadOptions();
    ASSERT_FALSE(settings->printerQueueLoading());
    model.printerQueueLoading = true;
    settings->loadOptions();
    frame();
    EXPECT_EQ(reads("printers"), 0);
}

TEST_F(WorkspacePageControllerTest, OnlyEditablePresetsOpenTheEditor) {
    initializeState();
    makeController();
    controller->syncInitialized();
    frame();
    struct Case {
        const char* name;
        PresetKind kind;
        PresetRef ref;
        std::optional<PresetRef> selectedPrinter;
        bool opens;
    };
    const PresetRef driver(records::PresetOrigin::driver, "drv-p1");
    // The origin alone does not decide: a system ink opens while a system printer does not. A
    // quality also depends on the selection and is refused when no printer is selected, and driver
    // presets are refused for both kinds tried.
    const std::vector<Case> cases = {
        {"driver profile", PresetKind::driver, driver, userRef("p1"), false},
        {"system printer", PresetKind::printer, systemRef("p9"), userRef("p1"), false},
        {"user printer", PresetKind::printer, userRef("p1"), userRef("p1"), true},
        {"driver ink", PresetKind::ink, driver, userRef("p1"), false},
        {"system ink", PresetKind::ink, systemRef("ink"), userRef("p1"), true},
        {"quality without printer", PresetKind::quality, systemRef("q"), std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The selection is changed in the repository, and the dock learns of it only through the
        // refresh that follows.
        repository.local.printerRef = c.selectedPrinter;
        controller->refreshPrinterPresets();
        // An editor left from the case before is closed before the spy exists, so the spy counts
        // only what the opening itself signals.
        controller->closePresetEditor();
        QSignalSpy changed(controller.get(), &WorkspacePageController::editorChanged);
        controller->openPresetEditor(c.kind, c.ref);
        EXPECT_EQ(controller->editor() != nullptr, c.opens);
        EXPECT_EQ(changed.count(), c.opens ? 1 : 0);
        if (c.opens) {
            EXPECT_EQ(controller->editor()->kind(), c.kind);
        }
    }
    EXPECT_EQ(errors->count(), 0) << "refusals are silent";
}

TEST_F(WorkspacePageControllerTest, AnotherPresetReplacesTheOpenEditorAndRefusedEditsOpenNone) {
    initializeState();
    makeController();
    controller->syncInitialized();
    frame();
    controller->openPresetEditor(PresetKind::printer, userRef("p1"));
    // Replacing the editor may delete the first one. The QPointer then turns null instead of
    // dangling, and the check below accepts either a deleted editor or a disposed one.
    const QPointer<presets::PresetEditorViewModel> first = controller->editor();
    controller->openPresetEditor(PresetKind::printer, userRef("p2"));
    ASSERT_NE(controller->editor(), nullptr);
    EXPECT_NE(controller->editor(), first.data());
    EXPECT_TRUE(!first || first->disposed());
    controller->closePresetEditor();
    EXPECT_EQ(controller->editor(), nullptr);

    // Settings the engine refuses stay pending: no editor, and the reason in a snack bar.
    model.applyStatus = 3;
    model.applyError = "refused";
    // With the engine set to refuse, this change cannot be applied and stays pending. The same
    // printer opened an editor a few lines up, so the pending change is what stops it now.
    settings->setPageWidthMM(300);
    ASSERT_TRUE(settings->runtimeSettingsPending());
    controller->openPresetEditor(PresetKind::printer, userRef("p1"));
    EXPECT_EQ(controller->editor(), nullptr);
    ASSERT_EQ(errors->count(), 1);
    EXPECT_EQ(errors->at(0).at(0).toString(),
              "Settings operation failed: Bad state: Failed to save settings");
}

TEST_F(WorkspacePageControllerTest, ReplacementsBeforeAFrameReloadTheDockOnce) {
    initializeState();
    makeController();
    controller->syncInitialized();
    frame();
    repository.log.clear();
    // Each replacement completes at once; the frame comes after both.
    const auto replaced = [] { return []() -> QCoro::Task<bool> { co_return true; }; };
    // Both kinds ask for the same reload of the dock, and two requests before a frame are merged
    // into one read.
    test::start(replacement.run(projects::WorkspaceReplacementKind::openProject, replaced()));
    test::start(replacement.run(projects::WorkspaceReplacementKind::newProject, replaced()));
    frame();
    EXPECT_EQ(reads("printers"), 1);

    // Disposed before the frame: nothing reloads.
    repository.log.clear();
    test::start(replacement.run(projects::WorkspaceReplacementKind::openProject, replaced()));
    // The reload is already waiting for the frame here, so disposing has to cancel it. TearDown
    // later destroys this same controller, which must therefore bear being disposed first.
    controller->dispose();
    frame();
    EXPECT_EQ(reads("printers"), 0);
}

TEST_F(WorkspacePageControllerTest, RemovingAPrinterRefreshesTheListOrReportsWhy) {
    initializeState();
    makeController();
    controller->syncInitialized();
    frame();
    controller->removePrinter(userRef("p2"));
    EXPECT_TRUE(repository.log.contains("deletePreset user:p2"));
    // From two printers to one, without a call to refresh: a successful removal reloads the list
    // itself.
    EXPECT_EQ(controller->dock().printers().size(), 1);
    EXPECT_EQ(errors->count(), 0);

    // From here the repository refuses to delete. Its reason ends up at the tail of the single
    // error, after the name of the operation.
    repository.deleteFailure = QStringLiteral("in use");
    controller->removePrinter(userRef("p1"));
    ASSERT_EQ(errors->count(), 1);
    EXPECT_EQ(errors->at(0).at(0).toString(), "Settings operation failed: delete preset: in use");

    // The lock follows the dock's selection: a custom printer offers no maintenance.
    EXPECT_TRUE(lock.visible());
    repository.local.printerRef = userRef("p2");
    repository.deleteFailure.reset();
    // p2 was deleted above, so its row is put back before it can be the selected printer. The dock
    // and the lock change only with the refresh.
    repository.printerRows.append(test::presetItem(PresetKind::printer, userRef("p2"), "Custom"));
    controller->refreshPrinterPresets();
    EXPECT_FALSE(lock.visible());
}

// A timed cleaning falls due while a print runs and starts as soon as the engine is idle: the
// print's outcome is still the print's, not what the cleaning ended with.
TEST_F(WorkspacePageControllerTest, APrintEndsInItsOwnOutcomeWhenACleaningFollowsAtOnce) {
    static bool cleaningDue = false;
    cleaningDue = false;
    // Defined before the state is initialized. The print only marks the engine busy and hands out
    // an empty string, meaning no error; the test itself ends the print later by changing the
    // fields.
    engine.define(
        {{"rip_controller_print_prn", test::symbolAddress(+[](RipController*) {
              test::FakeEngine& running = test::FakeEngine::current();
              running.busy = true;
              running.status = "Printing: 127.0.0.1:9100";
              return running.handOut(std::string());
          })},
         {"rip_controller_check_timed_maintenance", test::symbolAddress(+[](RipController*) {
              test::FakeEngine& running = test::FakeEngine::current();
              // The override has to count its own calls, since the loop below reads that count to
              // find the poll.
              ++running.calls["rip_controller_check_timed_maintenance"];
              // While the engine is busy the exchange is not reached, so a due cleaning stays due.
              // The first check on an idle engine takes it and clears the flag, so it starts once.
              if (running.busy || !std::exchange(cleaningDue, false)) {
                  return false;
              }
              running.busy = true;
              running.status = "Sending printer maintenance...";
              return true;
          })}});
    engine.busy = false;
    initializeState();
    // Just after a status poll, so the next one comes between two progress reads.
    const int checks = calls("rip_controller_check_timed_maintenance");
    // Steps of 10 ms stop the clock at most 10 ms after a check, which fixes where the next polls
    // fall relative to the reads of the outcome.
    while (calls("rip_controller_check_timed_maintenance") == checks) {
        advance(10ms);
    }
    advance(100ms);
    ASSERT_EQ(state->printPrn(), "");
    const auto outcome = test::start(workspace::printRunOutcome(*state));
    // The engine is still busy, so the outcome must not be settled yet.
    advance(210ms);
    ASSERT_FALSE(outcome->done);

    const std::string refused =
        "error: Printer is offline or unavailable. (127.0.0.1:9100: Connection refused)";
    // The print ends with an error and the cleaning falls due at the same moment. When the
    // cleaning starts, it sets busy again and overwrites the status, so the print's error can be
    // read only before that.
    engine.busy = false;
    engine.status = refused;
    cleaningDue = true;
    advance(200ms);
    // Now the cleaning ends too, with a different error. An outcome that read the status this late
    // would report the cleaning's text.
    engine.busy = false;
    engine.status = "Automatic head cleaning failed: the printer is offline";
    advance(1s);
    ASSERT_TRUE(outcome->done);
    // Two layers: the task has finished with a value, and that value holds an error text. Both are
    // checked before the double dereference below.
    ASSERT_TRUE(outcome->value && *outcome->value);
    EXPECT_EQ(**outcome->value, QString::fromStdString(refused));
    EXPECT_FALSE(cleaningDue) << "the cleaning still runs, once the print's end is read";
}

}  // namespace
