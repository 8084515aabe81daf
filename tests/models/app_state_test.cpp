// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The application state over the fake engine and a fake clock.
#include <gtest/gtest.h>

#include "models/print_settings_model.h"
#include "models_test_support.h"

using namespace vesk;
using namespace std::chrono_literals;
using ffi::RuntimeReadiness;
using models::AppState;

namespace {

// These tests check how the application state turns engine answers into what its callers see:
// readiness, project state, the launch project, pending settings, recovery packages and
// preferences. A test sets the answers in the fake engine and its model, initialises a state, then
// moves the fake clock so that the polls and delays run. It compares the state's getters with the
// engine calls that were counted and the operations that were recorded. Answers that matter at
// start must be in place before the state is initialised. Tests that loop over cases dispose and
// reset the state at the end of each pass, so the next case starts with its own.
class AppStateTest : public test::ModelsTest {
protected:
    // Listeners notified since the spy was made.
    std::unique_ptr<QSignalSpy> spyOn(core::Observable& observable) {
        return std::make_unique<QSignalSpy>(&observable, &core::Observable::changed);
    }

    // The engine's callback, as its worker thread calls it.
    void readinessChanged() {
        // Stops this helper only, not the calling test; back() on an empty list would be
        // undefined.
        ASSERT_FALSE(engine.registrations.empty());
        engine.registrations.back()(nullptr);
    }

    // An empty string means the project was opened. A task that ended without a value and one
    // still suspended give their own marker texts, so neither can pass for success or for a
    // refusal.
    QString open(const QString& path) {
        const auto outcome = test::drive(scheduler, state->openProjectAsync(path));
        return outcome->done ? outcome->value.value_or("<error>") : QStringLiteral("<waiting>");
    }
};

// --- Readiness ---

TEST_F(AppStateTest, PrintingNeedsAControllerAndAReadyWorker) {
    // One answer and one call count serve both printing and saving to a file, as both must pass
    // the same checks.
    struct Case {
        const char* name;
        bool initialized;
        std::int32_t readiness;
        QString answer;
        int printCalls;
    };
    // The case without a controller uses code 3, the ready one, so only the absent controller can
    // explain its refusal. Code 9 stands for no known state and must refuse just as code 4 does.
    const Case cases[] = {
        {"no controller", false, 3, AppState::kControllerNotInitializedError, 0},
        {"loading the catalogue", true, 2, AppState::kPrintWorkerNotReadyError, 0},
        {"degraded", true, 4, AppState::kPrintWorkerNotReadyError, 0},
        {"unknown code reads degraded", true, 9, AppState::kPrintWorkerNotReadyError, 0},
        {"ready", true, 3, QStringLiteral("queued"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts add up over the whole test, so they are cleared to make each case's count its
        // own.
        engine.calls.clear();
        engine.readinessCode = c.readiness;
        // If a refused case reached the engine, this text would come back in place of the refusal;
        // in the ready case it shows that the engine's answer is passed on unchanged.
        model.printAnswer = "queued";
        model.savePrnAnswer = "queued";
        if (c.initialized) {
            initializeState();
        } else {
            // Built but not initialised, so there is no controller to ask.
            state = makeState();
        }
        EXPECT_EQ(state->printPrn(), c.answer);
        EXPECT_EQ(state->savePrn(QStringLiteral("/out/a.prn")), c.answer);
        EXPECT_EQ(calls("rip_controller_print_prn"), c.printCalls);
        EXPECT_EQ(calls("rip_controller_save_prn"), c.printCalls);
        state->disposeController();
        state.reset();
    }
}

TEST_F(AppStateTest, RepeatedDeliveriesOfOneReadinessNotifyOnce) {
    engine.readinessCode = 1;
    initializeState();
    // Made after initialising, so the notifications of the start are not counted.
    const auto spy = spyOn(*state);
    // The callback and the 250 ms poll both deliver the unchanged state.
    for (int i = 0; i < 3; ++i) {
        readinessChanged();
    }
    // Long enough for four readiness polls as well as status polls, all of which must stay silent.
    advance(1s);
    EXPECT_EQ(spy->count(), 0);

    // No callback is made for this change: the poll alone has to find it, and 300 ms covers one
    // interval. The new code and its error text arrive together in one notification.
    engine.readinessCode = 4;
    engine.readinessError = "catalogue broken";
    advance(300ms);
    EXPECT_EQ(spy->count(), 1);
    EXPECT_EQ(state->runtimeReadiness(), RuntimeReadiness::degraded);
    EXPECT_EQ(state->runtimeReadinessError(), "catalogue broken");
}

TEST_F(AppStateTest, AnOpenWaitsThroughCatalogueLoadingUntilTheWorkerIsUsable) {
    // A degraded worker (4) is enough to open a project, although printing is refused in that
    // state.
    for (const std::int32_t usable : {3, 4}) {
        SCOPED_TRACE(usable);
        engine.readinessCode = 2;
        model.operations.clear();
        initializeState();
        // Started rather than driven to its end, so the test can change the engine while the open
        // is suspended.
        auto opening = test::start(state->openProjectAsync(QStringLiteral("/p/a.veskstudio")));
        advance(2s);
        EXPECT_FALSE(opening->done);
        EXPECT_TRUE(model.operations.empty());

        engine.readinessCode = usable;
        advance(300ms);
        // The value is set only once the task has ended, so the test stops here otherwise.
        ASSERT_TRUE(opening->done);
        EXPECT_EQ(opening->value, QString());
        EXPECT_EQ(model.operations,
                  std::vector<std::string>{"rip_project_begin_open /p/a.veskstudio"});
        state->disposeController();
        state.reset();
    }
}

TEST_F(AppStateTest, AnOpenWithoutAControllerIsRefused) {
    state = makeState();
    // The refusal comes back at once; an open that waited for a worker here would give the waiting
    // marker.
    EXPECT_EQ(open(QStringLiteral("/p/a.veskstudio")), AppState::kProjectControllerNotInitialized);

    // A controller disposed while the open waits for the worker.
    engine.readinessCode = 1;
    initializeState();
    auto opening = test::start(state->openProjectAsync(QStringLiteral("/p/a.veskstudio")));
    // The open is already suspended in its wait, so it has to notice on waking that the controller
    // is gone, and must end without reaching the engine.
    state->disposeController();
    advance(100ms);
    ASSERT_TRUE(opening->done);
    EXPECT_EQ(opening->value, AppState::kProjectControllerNotInitialized);
    EXPECT_TRUE(model.operations.empty());
}

// --- Launch project ---

TEST_F(AppStateTest, TheLaunchProjectOpensOnceTheWorkerIsUsable) {
    engine.readinessCode = 1;
    model.name = "Poster";
    // The upper-case extension still marks a project file, and the path must reach the engine with
    // its case unchanged.
    const QString launch = QStringLiteral("/p/Poster.VESKSTUDIO");
    initializeState(launch);
    EXPECT_EQ(state->pendingStartupProject(), launch);
    // While the worker is not usable the project stays pending and no open is attempted.
    advance(1s);
    EXPECT_TRUE(model.operations.empty());

    engine.readinessCode = 3;
    advance(300ms);
    EXPECT_EQ(model.operations,
              std::vector<std::string>{"rip_project_begin_open /p/Poster.VESKSTUDIO"});
    EXPECT_EQ(state->pendingStartupProject(), std::nullopt);
    EXPECT_TRUE(state->startupProjectOpened());
    EXPECT_EQ(state->projectName(), "Poster");
    // Repeated ready deliveries open nothing more.
    advance(1s);
    EXPECT_EQ(model.operations.size(), 1u);
}

TEST_F(AppStateTest, ANonProjectLaunchArgumentIsNotOpened) {
    // The extension decides: this path is never kept as pending, so no later ready delivery can
    // open it.
    initializeState(QStringLiteral("/p/picture.png"));
    advance(1s);
    EXPECT_EQ(state->pendingStartupProject(), std::nullopt);
    EXPECT_TRUE(model.operations.empty());
}

TEST_F(AppStateTest, AFailedLaunchProjectIsKeptForTheUserUnlessTheWorkerLeftAgain) {
    const std::string notReady = "error: The print worker is not ready yet";
    struct Case {
        const char* name;
        std::string result;
        std::int32_t readinessWhileLoading;
        bool stillPending;
    };
    // The project stays pending only when both hold: the result says the worker was not ready, and
    // the worker really is not ready by then. With code 3 the same text is a final failure, and a
    // broken file is final even with code 1.
    const Case cases[] = {
        {"worker left while loading", notReady, 1, true},
        {"worker still ready", notReady, 3, false},
        {"the file is broken", "error: Not a project file.", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.operations.clear();
        model.openResult = c.result;
        // Keeps the open loading for a few polls, so that readiness can change before the result
        // arrives.
        model.openPollsPending = 3;
        engine.readinessCode = 3;
        initializeState(QStringLiteral("/p/a.veskstudio"));
        engine.readinessCode = c.readinessWhileLoading;
        // The callback delivers the change now; the 200 ms that follow are shorter than the
        // readiness poll interval.
        readinessChanged();
        advance(200ms);

        // A launch project that failed is either still pending or has an error to show, never
        // both.
        EXPECT_EQ(state->pendingStartupProject().has_value(), c.stillPending);
        EXPECT_FALSE(state->startupProjectOpened());
        EXPECT_EQ(state->startupProjectError().has_value(), !c.stillPending);
        // Never a poll error that would clear itself after three polls.
        EXPECT_EQ(state->pollError(), std::nullopt);
        if (!c.stillPending) {
            // Taking the error returns the engine's text unchanged and clears it, so it is shown
            // once.
            EXPECT_EQ(state->takeStartupProjectError(), QString::fromStdString(c.result));
            EXPECT_EQ(state->startupProjectError(), std::nullopt);
        }
        state->disposeController();
        state.reset();
    }
}

TEST_F(AppStateTest, APendingLaunchProjectIsTriedAgainWhenTheWorkerComesBack) {
    // Worded differently from the text in the test above, yet it also counts as a worker that is
    // not ready.
    model.openResult = "error: Print worker is not ready";
    model.openPollsPending = 2;
    initializeState(QStringLiteral("/p/a.veskstudio"));
    engine.readinessCode = 1;
    readinessChanged();
    advance(300ms);
    ASSERT_TRUE(state->pendingStartupProject().has_value());

    // An empty result is success, so the second attempt can go through.
    model.openResult = "";
    engine.readinessCode = 3;
    readinessChanged();
    advance(100ms);
    EXPECT_TRUE(state->startupProjectOpened());
    // The failed open and one retry.
    EXPECT_EQ(model.operations.size(), 2u);
}

// --- Project-state poll ---

TEST_F(AppStateTest, AnUnchangedProjectCostsTwoReadsAndNoNotification) {
    initializeState();
    const auto spy = spyOn(*state);
    // Drops the full read made while initialising, so just the ticks below are counted.
    engine.calls.clear();
    advance(AppState::kStatusPollInterval * 5);
    EXPECT_EQ(spy->count(), 0);
    EXPECT_EQ(calls("rip_project_is_dirty"), 5);
    EXPECT_EQ(calls("rip_project_revision"), 5);
    EXPECT_EQ(calls("rip_project_name"), 0);
    EXPECT_EQ(calls("rip_project_get_recoveries"), 0);

    // The revision is what makes the tick read everything again; a new name alone would go unseen,
    // as the name is not read on an unchanged tick. Both changes arrive in one notification.
    model.revision = 7;
    model.name = "Renamed";
    advance(AppState::kStatusPollInterval);
    EXPECT_EQ(spy->count(), 1);
    EXPECT_EQ(state->projectRevision(), 7);
    EXPECT_EQ(state->projectName(), "Renamed");
}

TEST_F(AppStateTest, TheProjectStateIsCopiedWithTheQueueBindingNeed) {
    initializeState();
    struct Case {
        bool remap;
        bool queue;
        bool needs;
    };
    // A queue binding is needed only when the engine asks for one and no preset remap is required:
    // with both set, the remap comes first and the answer is false.
    for (const Case c :
         {Case{false, true, true}, Case{true, true, false}, Case{false, false, false}}) {
        model.remapRequired = c.remap;
        model.queueBindingRequired = c.queue;
        model.remapReason = c.remap ? "printer gone" : "";
        model.path = "/p/a.veskstudio";
        model.uuid = "U1";
        model.recoveries = {"/c/recovery/u1/state.toml"};
        ++model.revision;
        // Reads the project state at once, without waiting for a status tick; the clock does not
        // move in this test.
        state->noteProjectChanged();
        EXPECT_EQ(state->presetRemapRequired(), c.remap);
        EXPECT_EQ(state->queueBindingRequired(), c.queue);
        EXPECT_EQ(state->needsQueueBinding(), c.needs);
        EXPECT_EQ(state->presetRemapReason(), c.remap ? "printer gone" : "");
        EXPECT_EQ(state->projectPath(), "/p/a.veskstudio");
        EXPECT_EQ(state->projectUuid(), "U1");
        EXPECT_EQ(state->projectRecoveries(), QStringList{"/c/recovery/u1/state.toml"});
    }
}

TEST_F(AppStateTest, APollErrorGoesWithTheThirdGoodPoll) {
    initializeState();
    const auto poll = [this] { advance(AppState::kStatusPollInterval); };
    model.name = "\xff";  // not UTF-8: the full poll fails
    // Without a new revision the tick would skip the name and could not fail on it.
    ++model.revision;
    poll();
    ASSERT_TRUE(state->pollError().has_value());
    EXPECT_TRUE(state->pollError()->startsWith("project/state refresh failed: FormatException"));

    model.name = "Fixed";
    poll();
    poll();
    // The sequence is fail, good, good, fail, good, good, good. If the second failure did not
    // restart the count, the first good poll after it would be the third and the error would
    // already be gone at the next check.
    EXPECT_TRUE(state->pollError().has_value()) << "two good polls";
    // A second failure in between starts the count again.
    model.name = "\xff";
    ++model.revision;
    poll();
    model.name = "Fixed";
    poll();
    poll();
    EXPECT_TRUE(state->pollError().has_value());
    poll();
    EXPECT_EQ(state->pollError(), std::nullopt);
}

// --- Settings pending and recovery ---

class AppStateSettingsTest : public AppStateTest {
protected:
    // The base fixture goes first, as the state is built on what it sets up.
    void SetUp() override {
        AppStateTest::SetUp();
        initializeState();
    }
};

TEST_F(AppStateSettingsTest, TenEditsInTenSecondsWriteOneSnapshotWithTheEdits) {
    // The edits fall at 0, 0.9 and so on to 8.1 s, and the loop ends at 9 s. The delay runs from
    // the first edit, so the snapshot falls near 10 s, inside the 2 s advance below. A delay
    // restarted by each edit would end only at 18.1 s and write nothing here.
    for (int i = 1; i <= 10; ++i) {
        settings->setPageHeightMM(100 + i);
        advance(900ms);
    }
    // The edits are still held in the settings model, yet they already make the project dirty.
    EXPECT_TRUE(state->projectDirty());
    advance(2s);
    const auto written =
        std::count(model.operations.begin(), model.operations.end(), "rip_project_write_recovery");
    EXPECT_EQ(written, 1);
    ASSERT_EQ(model.applied.size(), 1u);
    // One application carries the last value, 100 + 10, not one per edit.
    EXPECT_EQ(model.applied.back().pageHeightMM, 110);
    EXPECT_FALSE(settings->runtimeSettingsPending());
}

TEST_F(AppStateSettingsTest, ASaveWithinTheWindowWritesNoSnapshot) {
    settings->setPageHeightMM(120);
    advance(3s);
    EXPECT_EQ(state->saveProject(), "");
    // Passes well beyond the deadline that the edit had set, which the save has made needless.
    advance(20s);
    EXPECT_EQ(
        std::count(model.operations.begin(), model.operations.end(), "rip_project_write_recovery"),
        0);
    EXPECT_FALSE(state->projectDirty());
}

// Edits the engine refuses must never be reported as saved or printed.
TEST_F(AppStateSettingsTest, AFailedFlushRefusesSavingAndPrintingAndKeepsTheProjectDirty) {
    struct Operation {
        const char* name;
        std::function<QString()> run;
        const char* engineCall;
    };
    const Operation operations[] = {
        {"save", [this] { return state->saveProject(); }, "rip_project_save"},
        {"save as", [this] { return state->saveProjectAs("/p/b.veskstudio"); },
         "rip_project_save_as"},
        {"print", [this] { return state->printPrn(); }, "rip_controller_print_prn"},
        {"print file", [this] { return state->savePrn("/out/a.prn"); }, "rip_controller_save_prn"},
    };
    // A status other than 0 makes the fake engine refuse the settings.
    model.applyStatus = 5;
    model.applyError = "the engine refused the page";
    // Edited once for all four operations: each refusal leaves the edit pending, so the next
    // operation has to flush it again and is refused in turn.
    settings->setWhiteChokeMM(0.5);
    for (const Operation& op : operations) {
        SCOPED_TRACE(op.name);
        // The engine's reason goes with the refusal, so the operator can find the field.
        EXPECT_EQ(op.run(), models::kSettingsNotAppliedError + ": the engine refused the page");
        EXPECT_EQ(calls(op.engineCall), 0);
        EXPECT_TRUE(settings->runtimeSettingsPending());
        EXPECT_TRUE(state->projectDirty());
    }
    // Status ticks run in this second. One that took the engine's dirty flag alone would mark the
    // project clean while its edits are still unsaved.
    advance(1s);
    EXPECT_TRUE(state->projectDirty()) << "the status poll counts the pending edits";

    // Once the engine takes them, the save goes through with them.
    model.applyStatus = 0;
    EXPECT_EQ(state->saveProject(), "");
    // The refused save above never reached the engine, so this is the first call.
    EXPECT_EQ(calls("rip_project_save"), 1);
    EXPECT_EQ(model.applied.back().whiteChokeMM, 0.5);
    EXPECT_FALSE(state->projectDirty());
}

TEST_F(AppStateSettingsTest, ARefusedSnapshotFlushTriesAgainLater) {
    model.applyStatus = 5;
    settings->setWhiteChokeMM(0.5);
    // Just past the deadline: one attempt was made and refused, and the status ticks do not repeat
    // it.
    advance(AppState::kRecoveryDelay + 100ms);
    EXPECT_EQ(calls("rip_controller_set_settings"), 1);
    model.applyStatus = 0;
    // The next attempt comes a whole delay after the refused one, so this advance holds exactly
    // one more.
    advance(AppState::kRecoveryDelay);
    EXPECT_EQ(calls("rip_controller_set_settings"), 2);
    EXPECT_FALSE(settings->runtimeSettingsPending());
}

// Edits belong to the project they were made in: one made, opened or restored after them
// never receives them, and is clean.
TEST_F(AppStateSettingsTest, EditsMadeBeforeAnotherProjectNeverReachIt) {
    const std::pair<const char*, std::function<QString()>> replacements[] = {
        {"new", [this] { return state->newProject(); }},
        {"open", [this] { return open(QStringLiteral("/p/a.veskstudio")); }},
        {"restore", [this] { return state->restoreRecovery("/c/recovery/u/state.toml"); }},
    };
    for (const auto& [name, replace] : replacements) {
        SCOPED_TRACE(name);
        model.applied.clear();
        settings->setWhiteChokeMM(0.5);
        // Makes sure there is something to drop; otherwise the clean state below would prove
        // nothing.
        ASSERT_TRUE(state->projectDirty());
        ASSERT_EQ(replace(), "");
        EXPECT_FALSE(settings->runtimeSettingsPending());
        EXPECT_FALSE(state->projectDirty());
        // Printing flushes pending edits first, so an edit that survived the replacement would
        // show up in the applied settings.
        EXPECT_EQ(state->printPrn(), "");
        // Also lets the recovery deadline of the old edit pass, the other way it could reach the
        // engine.
        advance(AppState::kRecoveryDelay + 1s);
        EXPECT_TRUE(model.applied.empty()) << "the edits went into the other project";
    }
}

// --- Recovery ---

TEST_F(AppStateTest, RecoveryPackagesAreFoundByIdentifier) {
    struct Case {
        const char* name;
        QString uuid;
        QStringList listed;
        QString cacheRoot;
        QString expected;
    };
    // The folder that holds the state file must equal the identifier as a whole, with either kind
    // of slash, and a match is returned exactly as listed. Failing that, the path is built under
    // the cache root: "/c/" and "U" give "/c/recovery/U/state.toml", without a doubled slash. With
    // neither, the answer is empty, as for "xu" against "U".
    const Case cases[] = {
        {"listed, case and separators ignored",
         "ABC",
         {"/x/other/state.toml", "C:\\x\\abc\\STATE.TOML"},
         "/c",
         "C:\\x\\abc\\STATE.TOML"},
        {"not listed: under the cache root", "U", {}, "/c/", "/c/recovery/U/state.toml"},
        {"no cache root", "U", {}, "", ""},
        {"no identifier", "", {"/c/recovery/u/state.toml"}, "/c", ""},
        {"a longer identifier is another project", "U", {"/c/recovery/xu/state.toml"}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model.uuid = c.uuid.toStdString();
        model.recoveries.clear();
        for (const QString& path : c.listed) {
            model.recoveries.push_back(path.toStdString());
        }
        // Initialised by hand, as each case needs its own cache root.
        state = makeState();
        drive(scheduler, state->initialize("/res", "/user", c.cacheRoot, std::nullopt));
        EXPECT_EQ(state->currentProjectRecoveryPath(), c.expected);
        state->disposeController();
        state.reset();
    }
}

TEST_F(AppStateTest, DiscardingRecoveryPackages) {
    initializeState();
    // An empty path is dropped before it reaches the engine.
    state->discardRecoveryPath("");
    EXPECT_TRUE(model.operations.empty());
    state->discardRecoveryPath("/c/recovery/u/state.toml");
    state->discardRecovery();
    EXPECT_EQ(model.operations, (std::vector<std::string>{
                                    "rip_project_discard_recovery_path /c/recovery/u/state.toml",
                                    "rip_project_discard_recovery"}));
}

// --- Preferences ---

TEST(AppStatePreferences, LanguageTagsAndUnitDefaults) {
    // Tags are matched against the supported ones; others fall back to "system". That tag and
    // unknown ones both give no locale override.
    EXPECT_EQ(models::normalizeLanguageTag("zh-TW"), "zh-TW");
    EXPECT_EQ(models::normalizeLanguageTag("zh-cn"), "system");
    EXPECT_EQ(models::normalizeLanguageTag("nl"), "system");
    EXPECT_EQ(models::localeOverrideForLanguageTag("system"), std::nullopt);
    EXPECT_EQ(models::localeOverrideForLanguageTag("zh-TW"), l10n::AppLocale("zh", "TW"));
    EXPECT_EQ(models::localeOverrideForLanguageTag("de"), l10n::AppLocale("de"));
    EXPECT_EQ(models::localeOverrideForLanguageTag("xx"), std::nullopt);

    // The region's case does not matter, and a locale without a region gets metric.
    const std::pair<const char*, const char*> regions[] = {
        {"US", "imperial"}, {"LR", "imperial"}, {"MM", "imperial"}, {"BU", "imperial"},
        {"us", "imperial"}, {"GB", "metric"},   {"", "metric"},
    };
    for (const auto& [region, unit] : regions) {
        EXPECT_EQ(models::defaultUnitSystemFor(l10n::AppLocale("en", region)), unit) << region;
    }
}

TEST_F(AppStateTest, PreferencesComeFromTheEngineAndAreWrittenBack) {
    state = makeState();
    auto spy = spyOn(*state);
    // Without a controller the choice takes effect and notifies, but there is nowhere to store it.
    state->setThemeMode(models::ThemeMode::light);
    EXPECT_EQ(spy->count(), 1);
    EXPECT_TRUE(engine.stored.empty()) << "no controller yet";

    // Set before initialising, which reads them; the stored dark theme then replaces the light one
    // chosen above.
    engine.preferences["theme"] = "dark";
    engine.preferences["language"] = "ja";
    engine.preferences["unit"] = "imperial";
    drive(scheduler, state->initialize("/res", "/user", "/cache", std::nullopt));
    EXPECT_EQ(state->themeMode(), models::ThemeMode::dark);
    EXPECT_EQ(state->languageTag(), "ja");
    EXPECT_EQ(state->localeOverride(), l10n::AppLocale("ja"));
    EXPECT_EQ(state->unitSystem(), "imperial");

    // A new spy, so the notifications of initialising are left out.
    spy = spyOn(*state);
    state->setUnitSystem("imperial");
    EXPECT_EQ(engine.stored["unit"], "imperial") << "written also when unchanged";
    EXPECT_EQ(spy->count(), 0);
    // An unknown unit is stored as metric. That differs from the imperial in use, so this time
    // listeners are notified.
    state->setUnitSystem("furlongs");
    EXPECT_EQ(engine.stored["unit"], "metric");
    EXPECT_EQ(spy->count(), 1);
    state->setLanguageTag("zh-TW");
    EXPECT_EQ(engine.stored["language"], "zh-TW");
    EXPECT_EQ(state->localeOverride(), l10n::AppLocale("zh", "TW"));
    state->setThemeMode(models::ThemeMode::system);
    EXPECT_EQ(engine.stored["theme"], "system");
}

}  // namespace
