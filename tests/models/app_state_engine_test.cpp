// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The application state over the built stand-in engine and real files. The engine works on its
// own threads in real time; the models' timers run on a fake clock moved along while waiting,
// so the 10 s recovery delay passes at once.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "engine_models_fixture.h"

using namespace vesk;
using namespace std::chrono_literals;

namespace {

using AppStateEngineTest = test::EngineModelsTest;

TEST_F(AppStateEngineTest, TheLaunchProjectIsOpenedAtStart) {
    const QString file = roots.filePath("Poster.veskstudio");
    {
        models::AppState& first = readyState();
        ASSERT_EQ(first.newProject(), "");
        ASSERT_EQ(wrapper->importFile(picture()), "");
        ASSERT_EQ(first.saveProjectAs(file), "");
        first.disposeController();
    }

    models::AppState& state = readyState(file);
    ASSERT_TRUE(waitUntil([&] { return state.startupProjectOpened(); }))
        << state.startupProjectError().value_or("still pending").toStdString();
    EXPECT_EQ(state.pendingStartupProject(), std::nullopt);
    EXPECT_EQ(state.projectPath(), file);
    EXPECT_EQ(state.projectName(), "Poster");
    EXPECT_FALSE(state.projectDirty());
    EXPECT_EQ(wrapper->getJobs().size(), 1);
}

TEST_F(AppStateEngineTest, EditsOfAChangedProjectReachARecoveryPackage) {
    models::AppState& state = readyState();
    ASSERT_EQ(state.newProject(), "");
    ASSERT_EQ(wrapper->importFile(picture()), "");
    settings.loadOptions();
    settings.loadSettings();
    ASSERT_FALSE(state.projectUuid().isEmpty());
    const QString package = roots.filePath("cache/recovery/" + state.projectUuid() + "/state.toml");

    settings.setWhiteChokeMM(0.45);
    scheduler.advance(models::AppState::kRecoveryDelay - 10ms);
    EXPECT_FALSE(QFileInfo::exists(package)) << "not before the delay";
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(package); }));
    EXPECT_FALSE(settings.runtimeSettingsPending()) << "the edit went in with the snapshot";
    EXPECT_EQ(wrapper->getSettings().whiteChokeMM, 0.45);
    EXPECT_TRUE(waitUntil([&] { return state.currentProjectRecoveryPath() == package; }));
}

}  // namespace
