// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Maintenance against the built engine: a film printer on a queue of a print service on
// loopback, the page unlocked, and a nozzle check that reaches the printer as a job.
#include <gtest/gtest.h>

#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryFile>

#include "built_engine_test.h"
#include "features/maintenance/maintenance_page.h"
#include "loopback_print_service.h"
#include "models/app_state.h"
#include "models/ffi_preset_repository.h"
#include "models/maintenance_lock.h"
#include "models/print_settings_model.h"
#include "support/widget_test.h"
#include "widgets/snack_bar_host.h"

using namespace vesk;
using records::PresetKind;
using records::PresetRef;

namespace {

class MaintenanceEngineTest : public test::BuiltEngineTest {
protected:
    void TearDown() override {
        test::hideWindows();
        if (state) {
            state->dispose();
            state.reset();
        }
        settings.reset();
        BuiltEngineTest::TearDown();
    }

    // The application state over the engine, with its controller ready.
    void startState() {
        initialize();
        settings.emplace(scheduler, *wrapper, repository);
        state = std::make_unique<models::AppState>(scheduler, *wrapper, *settings, std::nullopt);
        const auto started = await(state->initialize(kResourceRoot, user, cache, std::nullopt));
        ASSERT_FALSE(started->error) << started->errorText().toStdString();
        const auto ready = await(state->awaitRuntimeReady());
        ASSERT_EQ(state->runtimeReadiness(), ffi::RuntimeReadiness::ready);
    }

    // What the wizard leaves behind for a queue printer: created, selected with an ink and a
    // quality, printing to its queue.
    PresetRef createQueuePrinter(const QString& queueId) {
        const PresetRef driver(records::PresetOrigin::driver, "vesk-film-a3");
        const auto draft = std::get<records::PrinterPresetEditorDraft>(
            repository.editorDraft(PresetKind::printer, driver));
        const PresetRef printer = repository.createPrinter(
            {driver, "Film line", queueId, draft.channelMapping, draft.defaultQualityId, "", 0});
        repository.select(PresetKind::printer, printer);
        for (const records::PresetItem& ink : repository.inks(printer)) {
            if (ink.compatible) {
                repository.select(PresetKind::ink, ink.ref);
                break;
            }
        }
        for (const records::PresetItem& quality : repository.qualities(printer)) {
            if (quality.compatible) {
                repository.select(PresetKind::quality, quality.ref);
                break;
            }
        }
        repository.selectOutputTarget(printer, records::PresetOutputTarget::physicalQueue);
        return printer;
    }

    models::FfiPresetRepository repository{models::RipPresetGateway(*wrapper), *wrapper};
    std::unique_ptr<models::AppState> state;
    std::optional<models::PrintSettingsModel> settings;
    test::LoopbackPrintService service;
};

TEST_F(MaintenanceEngineTest, AnUnlockedVisitSendsANozzleCheckToTheQueuesPrinter) {
    // The scheduler keeps each job's document; its device swallows what it prints.
    const QString why =
        service.start({{"vesk-a3", "Vesk Film A3", "Film printer", "Shelf", "file:///dev/null"}});
    if (!why.isEmpty()) {
        GTEST_SKIP() << "no print service on loopback: " << why.toStdString();
    }
    environment.set("CUPS_SERVER", service.server());
    startState();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !repository.printerQueueLoading(); }, 20000));
    const PresetRef printer = createQueuePrinter("cups://vesk-a3");
    settings->reloadAfterProfileChange();

    // What the workspace tells the lock about its printer.
    models::MaintenanceLock lock;
    const std::optional<PresetRef> selected = repository.workspaceLocalState().printerRef;
    ASSERT_TRUE(selected.has_value());
    lock.syncPrinter(settings->maintenanceActions(), selected->value(),
                     models::workspacePrinterClass(repository, selected));
    ASSERT_TRUE(lock.visible()) << "actions " << settings->maintenanceActions();

    QWidget window;
    window.resize(720, 640);
    widgets::SnackBarHost& snackBars = widgets::SnackBarHost::install(&window, scheduler);
    auto* page =
        new maintenance::MaintenancePage(scheduler, lock, &*settings, state.get(), &window);
    page->resize(window.size());
    window.show();
    test::processEvents();
    test::click(window.findChild<QWidget*>("maintenance-unlock"));
    test::processEvents();
    ASSERT_TRUE(lock.unlocked());
    auto* check = window.findChild<QPushButton*>("nozzle_check");
    ASSERT_NE(check, nullptr);
    QSignalSpy answers(&snackBars, &widgets::SnackBarHost::shown);
    test::click(check);
    test::processEvents();
    ASSERT_EQ(answers.count(), 1);

    QList<QByteArray> jobs;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !(jobs = service.jobDocuments()).isEmpty(); }, 20000))
        << "no job reached the queue; the page said: "
        << test::lastArgument<QString>(answers).toStdString() << "; the engine says "
        << wrapper->status().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !wrapper->isBusy(); }, 20000));
    EXPECT_EQ(jobs.size(), 1);

    // The print stream reader recognises what the queue took.
    QTemporaryFile job;
    ASSERT_TRUE(job.open());
    job.write(jobs.first());
    job.flush();
    QProcess info;
    info.start(QStringLiteral(VESK_BUILD_ROOT "/bin/vesk-prn-info"), {job.fileName()});
    ASSERT_TRUE(info.waitForFinished(20000));
    const QString report = QString::fromUtf8(info.readAllStandardOutput());
    EXPECT_EQ(info.exitCode(), 0) << report.toStdString()
                                  << QString::fromUtf8(info.readAllStandardError()).toStdString();
    EXPECT_TRUE(report.contains("job: Printer maintenance")) << report.toStdString();

    // The page tells how the job ended; the workspace's status bar does not keep saying it
    // once the operator is back there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.count() == 2; }, 20000));
    EXPECT_FALSE(state->status().isEmpty());
    EXPECT_EQ(state->shownStatus(), "") << state->status().toStdString();
}

}  // namespace
