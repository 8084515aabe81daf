// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <memory>
#include <optional>

#include <QSignalSpy>
#include <QSize>
#include <QTest>
#include <QWidget>

#include "built_engine_test.h"
#include "features/projects/logic/workspace_replacement_controller.h"
#include "features/workspace/logic/workspace_page_controller.h"
#include "features/workspace/workspace_page.h"
#include "models/app_context.h"
#include "models/app_state.h"
#include "models/maintenance_lock.h"
#include "models/print_settings_model.h"
#include "records/native_printer_records.h"
#include "support/widget_test.h"
#include "widgets/snack_bar_host.h"

namespace vesk::test {

// How a launch of the workspace page fixture sets up.
struct WorkspacePageLaunch {
    QSize windowSize{1280, 800};
    // Set up with the system ink and its draft quality when the engine asks for a printer,
    // as the printer setup leaves it; none when absent.
    std::optional<records::NativePrinterCreateDraft> printer =
        records::NativePrinterCreateDraft{.driverRef = "driver:vesk-film-a3-tcp",
                                          .name = "Film printer",
                                          .tcpHost = "127.0.0.1",
                                          .tcpPort = 9};
};

// The workspace page in a window over the application's models and the built engine, started
// and quit as the application does it.
class WorkspacePageFixture : public BuiltEngineTest {
protected:
    // The engine over the fixture's roots, the shared models, and the page in a window once the
    // runtime is ready and the page has loaded.
    void startPage(const WorkspacePageLaunch& launch = {}) {
        _launch = launch;
        initialize();
        context = std::make_unique<models::AppContext>(scheduler, *wrapper, std::nullopt);
        models::AppState& state = context->appState();
        const auto started = await(state.initialize(kResourceRoot, user, cache, std::nullopt));
        ASSERT_FALSE(started->error) << started->errorText().toStdString();
        await(state.awaitRuntimeReady());
        ASSERT_EQ(state.runtimeReadiness(), ffi::RuntimeReadiness::ready);
        if (launch.printer && wrapper->printerSetupRequired()) {
            const QString printer = wrapper->createUserPrinter(*launch.printer);
            ASSERT_FALSE(printer.isEmpty());
            wrapper->selectTypedPreset(0, printer);
            wrapper->selectTypedPreset(1, QStringLiteral("system:vesk-film-ink"));
            wrapper->selectTypedPreset(2, QStringLiteral("system:tcp-draft"));
        }
        models::PrintSettingsModel& settings = context->printSettingsModel();
        settings.reloadAfterProfileChange();

        window = std::make_unique<QWidget>();
        window->resize(launch.windowSize);
        snackBars = &widgets::SnackBarHost::install(window.get(), scheduler);
        messages = std::make_unique<QSignalSpy>(snackBars, &widgets::SnackBarHost::shown);
        workspace::WorkspacePage::Services services;
        services.scheduler = &scheduler;
        services.models = context.get();
        services.maintenanceLock = &lock;
        services.replacement = &replacement;
        page = new workspace::WorkspacePage(std::move(services), window.get());
        page->resize(window->size());
        window->show();
        processEvents();
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->controller().initialLoadDone(); }, 10000));
    }

    // Quits: the page, then the models, then the engine.
    void stopPage() {
        hideWindows();
        window.reset();
        page = nullptr;
        snackBars = nullptr;
        messages.reset();
        processEvents();
        context.reset();
        wrapper.reset();
    }

    // Quits, then launches again over the same roots as the last launch.
    void restartPage() {
        stopPage();
        wrapper = std::make_unique<ffi::RipFfiWrapper>(
            scheduler, nullptr,
            ffi::RipLibraryLoader{[] { return kExecutable; }, &ffi::openDynamicLibrary});
        startPage(_launch);
    }

    models::MaintenanceLock lock;
    projects::WorkspaceReplacementController replacement;
    std::unique_ptr<models::AppContext> context;
    std::unique_ptr<QWidget> window;
    widgets::SnackBarHost* snackBars = nullptr;
    std::unique_ptr<QSignalSpy> messages;
    workspace::WorkspacePage* page = nullptr;

private:
    WorkspacePageLaunch _launch;
};

}  // namespace vesk::test
