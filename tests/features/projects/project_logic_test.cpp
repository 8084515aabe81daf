// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "features/projects/logic/main_screen_flow.h"
#include "features/projects/logic/window_close_coordinator.h"
#include "features/projects/logic/workspace_replacement_controller.h"
#include "features/route/app_route_state.h"
#include "support/coro_test.h"

namespace vesk::projects {
namespace {

using test::drive;

// The route starts at home, so the first showHome() and the second showWorkspace() change nothing.
// The two signals come from home to workspace and from workspace to maintenance.
TEST(AppRouteStateTest, NotifiesOnlyWhenTheDestinationChanges) {
    std::unique_ptr<route::AppRouteState> route(route::AppRouteState::forLaunch());
    QSignalSpy changed(route.get(), &route::AppRouteState::changed);
    EXPECT_EQ(route->destination(), route::AppDestination::home);
    route->showHome();
    route->showWorkspace();
    route->showWorkspace();
    route->showMaintenance();
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(route->destination(), route::AppDestination::maintenance);
}

// One replacement through MainScreenFlow, with what each collaborator answers and sees.
struct Replacement {
    // Also the last part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    bool dirty;
    DirtyDocumentChoice choice;
    // Read only when the choice is to save.
    bool saves;
    bool opens;
    // Expected:
    bool replaced;
    bool saveCalled;
    bool openCalled;
    QString discarded;  // the recovery path discarded, "" for none
};

// GoogleTest finds this by argument type when it prints a failing parameter, so it must stay in
// the namespace of Replacement. Otherwise the struct would be printed as raw bytes.
void PrintTo(const Replacement& replacement, std::ostream* out) {
    *out << replacement.name;
}

class ReplacementTest : public testing::TestWithParam<Replacement> {};

TEST_P(ReplacementTest, ChoiceOperationDiscardAndRoute) {
    const Replacement& c = GetParam();
    test::FakeScheduler scheduler;
    std::unique_ptr<route::AppRouteState> route(route::AppRouteState::forLaunch());
    // The flow reads this through a reference, and openProject below overwrites it. The discarded
    // path therefore tells whether the flow took the old value before opening or read it too late.
    QString recoveryPath = QStringLiteral("/cache/old.recovery");
    bool saveCalled = false;
    bool openCalled = false;
    QString openedPath;
    // Starts with the other value, so finding `recent` later proves that the flow passed it on.
    ProjectOpenSource openedFrom = ProjectOpenSource::picked;
    QStringList discarded;

    MainScreenFlow::Collaborators collaborators;
    collaborators.projectDirty = [&] { return c.dirty; };
    collaborators.recoveryPath = [&] { return recoveryPath; };
    collaborators.chooseDirtyDocument = [&]() -> QCoro::Task<DirtyDocumentChoice> {
        co_return c.choice;
    };
    collaborators.saveProject = [&]() -> QCoro::Task<bool> {
        saveCalled = true;
        co_return c.saves;
    };
    collaborators.discardRecoveryPath = [&](const QString& path) { discarded << path; };
    collaborators.newProject = []() -> QCoro::Task<bool> { co_return false; };
    collaborators.openProject = [&](QString path, ProjectOpenSource source) -> QCoro::Task<bool> {
        openCalled = true;
        openedPath = path;
        openedFrom = source;
        // The new project brings its own package; the old one must be the one discarded.
        recoveryPath = QStringLiteral("/cache/new.recovery");
        co_return c.opens;
    };
    MainScreenFlow flow(*route, std::move(collaborators));

    const auto outcome =
        drive(scheduler, flow.openRecentProject(QStringLiteral("/p/a.veskstudio")));
    ASSERT_TRUE(outcome->done);
    ASSERT_FALSE(outcome->error) << outcome->errorText().toStdString();
    EXPECT_EQ(*outcome->value, c.replaced);
    EXPECT_EQ(saveCalled, c.saveCalled);
    EXPECT_EQ(openCalled, c.openCalled);
    if (c.openCalled) {
        EXPECT_EQ(openedPath, QStringLiteral("/p/a.veskstudio"));
        EXPECT_EQ(openedFrom, ProjectOpenSource::recent);
    }
    // An empty expectation means that no path at all was discarded, not that an empty path was.
    EXPECT_EQ(discarded, c.discarded.isEmpty() ? QStringList() : QStringList{c.discarded});
    EXPECT_EQ(route->destination(),
              c.replaced ? route::AppDestination::workspace : route::AppDestination::home);
}

// Must equal the path the test starts with in `recoveryPath`.
const QString kOld = QStringLiteral("/cache/old.recovery");

// The clean rows carry `cancel` on purpose: they still open, so the choice is not consulted
// without unsaved changes. A package is discarded only in the last row, where the operator chose
// to discard and the open succeeded. A failed open after the same choice keeps it.
INSTANTIATE_TEST_SUITE_P(
    MainScreenFlow, ReplacementTest,
    testing::Values(Replacement{"CleanOpens", false, DirtyDocumentChoice::cancel, true, true, true,
                                false, true, ""},
                    Replacement{"CleanFails", false, DirtyDocumentChoice::cancel, true, false,
                                false, false, true, ""},
                    Replacement{"DirtyCancel", true, DirtyDocumentChoice::cancel, true, true, false,
                                false, false, ""},
                    Replacement{"DirtySaveFails", true, DirtyDocumentChoice::save, false, true,
                                false, true, false, ""},
                    Replacement{"DirtySaveOpens", true, DirtyDocumentChoice::save, true, true, true,
                                true, true, ""},
                    Replacement{"DirtyDiscardOpenFails", true, DirtyDocumentChoice::discard, true,
                                false, false, false, true, ""},
                    Replacement{"DirtyDiscardOpens", true, DirtyDocumentChoice::discard, true, true,
                                true, false, true, kOld}),
    [](const testing::TestParamInfo<Replacement>& info) { return std::string(info.param.name); });

// A startup without success, a failed recovery and a discarded one leave the route at home. It is
// sent home again before the last call, because otherwise the workspace shown by the restored
// recovery would hide whether startup shows it too.
TEST(ProjectReplacementCoordinatorTest, StartupAndRecoveryShowTheWorkspaceOnlyOnSuccess) {
    std::unique_ptr<route::AppRouteState> route(route::AppRouteState::forLaunch());
    ProjectReplacementCoordinator coordinator(*route);
    coordinator.completeStartup(false);
    coordinator.completeRecovery(RecoveryFlowResult::failed);
    coordinator.completeRecovery(RecoveryFlowResult::discarded);
    EXPECT_EQ(route->destination(), route::AppDestination::home);
    coordinator.completeRecovery(RecoveryFlowResult::restored);
    EXPECT_EQ(route->destination(), route::AppDestination::workspace);
    route->showHome();
    coordinator.completeStartup(true);
    EXPECT_EQ(route->destination(), route::AppDestination::workspace);
}

TEST(WorkspaceReplacementControllerTest, OnlyASuccessfulActionRaisesTheGeneration) {
    test::FakeScheduler scheduler;
    WorkspaceReplacementController controller;
    QSignalSpy changed(&controller, &WorkspaceReplacementController::changed);
    // Builds an action that answers with the given value. The inner lambda holds its own copy,
    // since `value` ends with the call to `answer`.
    const auto answer = [](bool value) {
        return [value]() -> QCoro::Task<bool> { co_return value; };
    };
    EXPECT_FALSE(
        *drive(scheduler, controller.run(WorkspaceReplacementKind::openProject, answer(false)))
             ->value);
    EXPECT_TRUE(
        *drive(scheduler, controller.run(WorkspaceReplacementKind::newProject, answer(true)))
             ->value);
    const auto failed = drive(scheduler, controller.run(WorkspaceReplacementKind::recoveryRestore,
                                                        []() -> QCoro::Task<bool> {
                                                            // The co_return after the throw is never reached,
                                                            // but it makes the lambda a coroutine. The error is
                                                            // then carried by the task and appears when run()
                                                            // awaits it, instead of leaving the call that
                                                            // creates the task.
                                                            throw core::StateError("broken");
                                                            co_return true;
                                                        }));
    EXPECT_EQ(failed->errorText(), QStringLiteral("Bad state: broken"));
    // Of the three runs, answering false, answering true and throwing, only the second counts, and
    // it sends one signal.
    EXPECT_EQ(controller.generation(), 1);
    EXPECT_EQ(changed.count(), 1);
}

TEST(WorkspaceReplacementReloadBindingTest, ReplacementsBeforeAFrameReloadOnceAndDisposeStopsIt) {
    WorkspaceReplacementController controller;
    std::vector<std::function<void()>> frame;  // the actions waiting for the next frame
    int reloads = 0;
    // The third argument takes the place of the frame scheduler: it stores the action until
    // runFrame() is called, so the test decides when a frame happens.
    auto binding = std::make_unique<WorkspaceReplacementReloadBinding>(
        controller, [&] { ++reloads; },
        [&](std::function<void()> action) { frame.push_back(std::move(action)); });
    const auto runFrame = [&] {
        // The list is emptied before its actions run. An action announced meanwhile goes into the
        // next frame and cannot disturb the loop.
        for (auto& action : std::exchange(frame, {})) {
            action();
        }
    };

    controller.notifyListeners();
    controller.notifyListeners();
    runFrame();
    EXPECT_EQ(reloads, 1);
    // The frame that ran has ended the waiting state, so a new announcement queues a new reload:
    // one from the first two together, one from this.
    controller.notifyListeners();
    runFrame();
    EXPECT_EQ(reloads, 2);

    // Announced, then disposed before the frame: the action still runs but reloads nothing.
    controller.notifyListeners();
    binding.reset();
    runFrame();
    controller.notifyListeners();
    // runFrame() had emptied the list, so an action here could only come from the last
    // announcement. There is none, because the disposed binding no longer listens.
    EXPECT_TRUE(frame.empty());
    EXPECT_EQ(reloads, 2);
}

// A close sequence whose steps record what ran.
struct CloseRun {
    QStringList ran;
    bool confirm = true;
    bool release = true;
    // When set, the confirm step waits for the test to complete it, and `confirm` is not read.
    // This holds a close sequence open in the middle.
    std::optional<core::Completer<bool>> heldConfirm;
    bool terminateFails = false;

    // The steps point back to this object, so it must outlive the sequence they are passed to and
    // must not be moved meanwhile.
    WindowCloseCoordinator::Steps steps() {
        WindowCloseCoordinator::Steps s;
        s.confirm = [this]() -> QCoro::Task<bool> {
            ran << QStringLiteral("confirm");
            if (heldConfirm) {
                auto held = heldConfirm->future();
                co_return co_await std::move(held);
            }
            co_return confirm;
        };
        s.prepare = [this]() -> QCoro::Task<void> {
            ran << QStringLiteral("prepare");
            co_return;
        };
        s.release = [this] {
            ran << QStringLiteral("release");
            return release;
        };
        s.rearm = [this]() -> QCoro::Task<void> {
            ran << QStringLiteral("rearm");
            co_return;
        };
        s.terminate = [this]() -> QCoro::Task<void> {
            ran << QStringLiteral("terminate");
            // Thrown after "terminate" was recorded, so the step counts as run even when it fails.
            if (terminateFails) {
                throw core::StateError("no host");
            }
            co_return;
        };
        return s;
    }
};

// A finished close is final for its coordinator, so each case gets a new one. A refused confirm
// ends the sequence before anything is prepared, so there is nothing to rearm. A refused release
// comes after prepare and therefore runs rearm. Both leave the coordinator idle and ready for
// another request.
TEST(WindowCloseCoordinatorTest, StepsRunInOrderAndEndInTerminateOrRearm) {
    test::FakeScheduler scheduler;
    {
        WindowCloseCoordinator coordinator;
        CloseRun run;
        run.confirm = false;
        drive(scheduler, coordinator.handle(run.steps()));
        EXPECT_EQ(run.ran, QStringList{"confirm"});
        EXPECT_TRUE(coordinator.idle());
    }
    {
        WindowCloseCoordinator coordinator;
        CloseRun run;
        run.release = false;
        drive(scheduler, coordinator.handle(run.steps()));
        EXPECT_EQ(run.ran, (QStringList{"confirm", "prepare", "release", "rearm"}));
        EXPECT_TRUE(coordinator.idle());
    }
    {
        WindowCloseCoordinator coordinator;
        CloseRun run;
        drive(scheduler, coordinator.handle(run.steps()));
        EXPECT_EQ(run.ran, (QStringList{"confirm", "prepare", "release", "terminate"}));
        EXPECT_TRUE(coordinator.closing());
        EXPECT_FALSE(coordinator.inProgress());
        // Closing for good: nothing runs again.
        drive(scheduler, coordinator.handle(run.steps()));
        // Still the four steps from before: the second request did not even ask for confirmation.
        EXPECT_EQ(run.ran.size(), 4);
    }
}

TEST(WindowCloseCoordinatorTest, SecondRequestWhileRunningDoesNothingAndErrorsClearInProgress) {
    test::FakeScheduler scheduler;
    WindowCloseCoordinator coordinator;
    CloseRun first;
    // Has to be set before the start, because the confirm step looks at it as soon as it runs.
    first.heldConfirm.emplace();
    first.terminateFails = true;
    const auto running = test::start(coordinator.handle(first.steps()));
    EXPECT_TRUE(coordinator.inProgress());

    CloseRun second;
    // The request ends by itself while the first still waits. It is neither queued nor joined to
    // the running one, and its own steps are never called.
    drive(scheduler, coordinator.handle(second.steps()));
    EXPECT_TRUE(second.ran.isEmpty());

    first.heldConfirm->complete(true);
    // Completing the future only lets the sequence go on; the remaining steps need events to be
    // handled. Ten turns limit the wait, so a sequence that hangs fails the check below instead of
    // blocking.
    for (int i = 0; i < 10 && !running->done; ++i) {
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(running->done);
    EXPECT_EQ(running->errorText(), QStringLiteral("Bad state: no host"));
    EXPECT_FALSE(coordinator.inProgress());
    // The failure of terminate reaches the caller and ends the progress state, but closing stays
    // set. The coordinator is therefore not idle again, unlike after a refused release.
    EXPECT_TRUE(coordinator.closing());
}

}  // namespace
}  // namespace vesk::projects
