// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The drop-size fine scan against the built stand-in engine: the dialog opened over a window,
// Generate pressed, and the image the engine wrote imported as a page of the open project.
#include <gtest/gtest.h>

#include <QFileInfo>

#include "built_engine_test.h"
#include "features/workspace/artwork_import_flow.h"
#include "features/workspace/drop_size_fine_scan_dialog.h"
#include "l10n/app_strings.h"
#include "models/app_state.h"
#include "models/ffi_preset_repository.h"
#include "models/job_model.h"
#include "models/print_settings_model.h"
#include "records/print_settings.h"
#include "support/widget_test.h"
#include "widgets/snack_bar_host.h"

using namespace vesk;

namespace {

// Takes one fine scan through the built engine, from a prepared project to the finished page, with
// no recorded or faked step between. SetUp has to go in order: application state, runtime
// readiness, printer, ink, resolution, then a new project to receive the page. The test then waits
// on real conditions instead of stepping a fake clock, and judges the run by the job list, the
// cache folder and the message shown.
constexpr int kPrinter = 0;
constexpr int kInk = 1;

class FineScanEngineTest : public test::BuiltEngineTest {
protected:
    void SetUp() override {
        l10n::AppStrings::setCurrentLocale(l10n::AppLocale(QStringLiteral("en")));
        initialize();
        state =
            std::make_unique<models::AppState>(scheduler, *wrapper, printSettings, std::nullopt);
        const auto started = await(state->initialize(kResourceRoot, user, cache, std::nullopt));
        ASSERT_FALSE(started->error) << started->errorText().toStdString();
        await(state->awaitRuntimeReady());
        // Presets and the project need a ready runtime. A failed assertion here ends SetUp and
        // skips the test body, but TearDown still runs.
        ASSERT_EQ(state->runtimeReadiness(), ffi::RuntimeReadiness::ready);
        // A printer of the catalogue with its first ink, at a resolution with three drop sizes.
        const QString printer = createTcpPrinter();
        wrapper->selectTypedPreset(kPrinter, printer);
        const auto inks = wrapper->getTypedPresets(kInk, printer);
        ASSERT_FALSE(inks.isEmpty());
        wrapper->selectTypedPreset(kInk, inks[0].ref);
        // Read after both presets are selected, so that only the resolution changes and the rest
        // stays as they left it.
        records::PrintSettings settings = wrapper->getSettings();
        settings.resolution = QStringLiteral("720x720");
        ASSERT_TRUE(wrapper->applySettings(settings));
        // An empty string is success; anything else is printed as the failure.
        ASSERT_EQ(wrapper->newProject(), "");
    }

    void TearDown() override {
        test::hideWindows();
        jobs.reset();
        // TearDown also runs after a SetUp that stopped early, when there may be no state to
        // dispose of.
        if (state) {
            state->dispose();
        }
        BuiltEngineTest::TearDown();
    }

    // Members are built in this order and printSettings takes the repository, so the repository
    // must stay above it.
    models::FfiPresetRepository repository{models::RipPresetGateway(*wrapper), *wrapper};
    models::PrintSettingsModel printSettings{scheduler, *wrapper, repository};
    std::unique_ptr<models::AppState> state;
    std::optional<models::JobModel> jobs;
};

TEST_F(FineScanEngineTest, TheGeneratedScanIsImportedAsAPageOfTheOpenProject) {
    jobs.emplace(scheduler, *wrapper, printSettings);
    QWidget window;
    window.resize(900, 800);
    widgets::SnackBarHost::install(&window, scheduler);
    window.show();
    // Holds bare pointers and is copied into the import step, so the window, jobs and state must
    // outlive the running tool.
    const workspace::WorkspaceImportContext import{&window,        &scheduler, state.get(),
                                                   &printSettings, &*jobs,     nullptr};
    const auto outcome = test::start(workspace::openDropSizeFineScanDialog(
        &window, {scheduler, *state, [import](QString path) {
                      return workspace::importArtworkPath(import, std::move(path));
                  }}));
    QWidget* generate = nullptr;
    // The dialog appears only once the options have been read, so the button is polled for and may
    // be null at first.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        generate = test::findInWindows("drop_size_fine_scan_generate");
        return generate != nullptr && generate->isVisible();
    }));
    ASSERT_TRUE(generate->isEnabled());
    test::click(generate);
    // Thirty seconds is a limit, not a delay: the wait handles events and ends as soon as the tool
    // is done.
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 30000));
    EXPECT_FALSE(outcome->error) << outcome->errorText().toStdString();

    ASSERT_EQ(jobs->jobs().size(), 1);
    // Nothing was changed in the dialog, so its starting choice, channel C and "2 vs 3", must be
    // found in the page's name.
    EXPECT_TRUE(jobs->jobs().first().name.contains("drop-size-fine-scan-C-2-vs-3"))
        << jobs->jobs().first().name.toStdString();
    EXPECT_TRUE(QFileInfo(cache + "/fine-scan").isDir());
    const widgets::SnackBarHost* snackBars = widgets::SnackBarHost::of(&window);
    ASSERT_NE(snackBars, nullptr);
    EXPECT_EQ(snackBars->currentText(), "Imported");
}

}  // namespace
