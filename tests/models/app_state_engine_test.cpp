// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The application state over the built stand-in engine and real files. The engine works on its
// own threads in real time; the models' timers run on a fake clock moved along while waiting,
// so the 10 s recovery delay passes at once.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include "ffi/dynamic_library.h"
#include "models/app_state.h"
#include "models/ffi_preset_repository.h"
#include "models/print_settings_model.h"
#include "models_test_support.h"

using namespace vesk;
using namespace std::chrono_literals;

namespace {

class AppStateEngineTest : public testing::Test {
protected:
    static inline const QString kExecutable = QStringLiteral(VESK_BUILD_ROOT "/bin/vesk-studio");
    static inline const QString kResourceRoot = QStringLiteral(VESK_BUILD_ROOT "/config");

    void SetUp() override { ASSERT_TRUE(waitFor(wrapper->initialize())); }

    void TearDown() override {
        for (auto& state : states) {
            state->dispose();
        }
    }

    // Runs until the condition holds, moving the fake clock 10 ms per turn of the event loop.
    bool waitUntil(const std::function<bool()>& condition) {
        return QTest::qWaitFor(
            [&] {
                scheduler.advance(10ms);
                return condition();
            },
            30000);
    }

    template <typename T>
    bool waitFor(QCoro::Task<T> task) {
        const auto outcome = test::start(std::move(task));
        const bool ended = waitUntil([&] { return outcome->done; });
        EXPECT_FALSE(outcome->error) << outcome->errorText().toStdString();
        return ended && !outcome->error;
    }

    // An initialised state whose worker became ready.
    models::AppState& readyState(std::optional<QString> launchProject = std::nullopt) {
        states.push_back(
            std::make_unique<models::AppState>(scheduler, *wrapper, settings, launchProject));
        models::AppState& state = *states.back();
        EXPECT_TRUE(waitFor(state.initialize(kResourceRoot, roots.filePath("user"),
                                             roots.filePath("cache"), launchProject)));
        EXPECT_TRUE(
            waitUntil([&] { return state.runtimeReadiness() == ffi::RuntimeReadiness::ready; }));
        return state;
    }

    QString picture() {
        QImage image(120, 80, QImage::Format_ARGB32);
        image.fill(Qt::darkCyan);
        QString path = roots.filePath("art.png");
        EXPECT_TRUE(image.save(path));
        return path;
    }

    QTemporaryDir roots;
    test::FakeScheduler scheduler;
    std::unique_ptr<ffi::RipFfiWrapper> wrapper = std::make_unique<ffi::RipFfiWrapper>(
        scheduler, nullptr,
        ffi::RipLibraryLoader{[] { return kExecutable; }, &ffi::openDynamicLibrary});
    models::FfiPresetRepository presets{models::RipPresetGateway(*wrapper), *wrapper};
    models::PrintSettingsModel settings{scheduler, *wrapper, presets};
    std::vector<std::unique_ptr<models::AppState>> states;
};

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
