// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "main/app_entry.h"

#include <future>
#include <optional>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QMainWindow>

#include "core/qt_scheduler.h"
#include "core/task.h"
#include "diagnostics/error_reporting.h"
#include "diagnostics/startup_trace.h"
#include "ffi/dynamic_library.h"
#include "ffi/rip_ffi_wrapper.h"
#include "l10n/app_language.h"
#include "main/startup_sequence.h"
#include "platform/application.h"
#include "platform/icc_file_access.h"
#include "platform/window_control.h"
#include "screens/vesk_studio_root.h"
#include "widgets/glyphs.h"
#include "widgets/interface_probe.h"
#include "widgets/theme.h"

namespace vesk {

namespace {

// Short against the library's open, so the root is built as soon as it has opened.
constexpr core::Duration kEnginePollInterval = std::chrono::milliseconds(1);

// The font set-up the root's first frame would otherwise pay for: the font configuration, the
// interface font's face and the icon font. Nothing in it loads a library or needs the event loop.
void setUpFonts() {
    QFontMetrics(widgets::Theme::font(widgets::TextStyle::bodyMedium))
        .horizontalAdvance(QStringLiteral("Vesk Studio"));
    QFontMetrics(widgets::glyphFont(24)).horizontalAdvance(widgets::glyphText(u"home"));
}

// The font database is shared by every thread, the faces each thread opens are its own: the
// database is made on a worker while the spinner, which shows no text, is built and painted; this
// thread opens its faces while the loader works on another.
void startOpeningEngine() {
    ffi::startOpeningEngineLibrary();
    setUpFonts();
}

// The event loop keeps the window alive until the loader has done.
QCoro::Task<void> awaitEngineOnWorker(core::Scheduler& scheduler) {
    // Started already, unless start-up came here another way.
    ffi::startOpeningEngineLibrary();
    while (ffi::isOpeningDynamicLibrary()) {
        co_await scheduler.sleep(kEnginePollInterval);
    }
}

// Start-up restores remembered ICC access through the host's project channel.
class HostIccFileAccess final : public startup::IccFileAccess {
public:
    explicit HostIccFileAccess(channel::MethodChannel& projectOpen) : _access(projectOpen) {}
    QCoro::Task<QStringList> restoreRememberedAccess() override {
        co_return co_await _access.restoreRememberedAccess();
    }

private:
    platform::IccFileAccess _access;
};

// Everything start-up uses, alive as long as the window.
class Startup final : public QObject {
public:
    Startup(QMainWindow& window, const HostChannels& channels, l10n::AppLanguage& language)
        : QObject(&window)
        , scheduler(new core::QtScheduler(this))
        , windowControl(window)
        , iccFileAccess(*channels.projectOpen)
        , reporting(new diagnostics::ErrorReporting(
              [this] { return diagnostics::startBuildErrorReportingClient(*scheduler); }, this)) {
        startup::StartupServices services;
        services.scheduler = scheduler;
        services.windowControl = &windowControl;
        services.iccFileAccess = &iccFileAccess;
        services.buildRoot = [this, &window, channels, &language](
                                 ffi::RipFfiWrapper& wrapper,
                                 const std::optional<QString>& launch) -> QWidget* {
            screens::VeskStudioRoot::Services root;
            root.scheduler = scheduler;
            root.language = &language;
            root.projectOpen = channels.projectOpen;
            root.projectMenu = channels.projectMenu;
            root.executableFolder = QCoreApplication::applicationDirPath();
            // The host turns the window's close into the close sequence.
            root.closeWindow = [window = QPointer<QMainWindow>(&window)] {
                if (window) {
                    window->close();
                }
            };
            root.quit = [] { QCoreApplication::exit(0); };
            return new screens::VeskStudioRoot(std::move(root), wrapper, launch);
        };
        services.startEngine = startOpeningEngine;
        services.prepareEngine = [this] { return awaitEngineOnWorker(*scheduler); };
        services.reportStartupError = [guard = QPointer(reporting)](std::exception_ptr error) {
            if (guard) {
                guard->reportStartupError(error);
            }
        };
        sequence = new startup::StartupSequence(window, std::move(services), this);
    }

    // The window deletes this before its central widget, and the wrapper goes with the
    // sequence: the root, whose models use the wrapper to the end, goes first.
    ~Startup() override {
        if (sequence != nullptr) {
            delete sequence->host();
        }
    }

    // Waited for when the window goes, before the application and its fonts do.
    std::future<void> fonts;
    core::QtScheduler* scheduler;
    platform::WidgetWindowControl windowControl;
    HostIccFileAccess iccFileAccess;
    diagnostics::ErrorReporting* reporting;
    startup::StartupSequence* sequence = nullptr;
};

}  // namespace

std::unique_ptr<QApplication> createApplication(int& argc, char** argv) {
    return std::make_unique<platform::Application>(argc, argv);
}

void appMain(QMainWindow& window, const HostChannels& channels, const QStringList& arguments) {
    // The lower layers' trace events go to the startup log for the life of the process.
    static diagnostics::StartupTraceSink traceSink;
    core::setTraceSink(&traceSink);
    diagnostics::StartupTrace::record(QStringLiteral("app.entry"));
    // The font database is made beside the spinner (see startOpeningEngine).
    std::future<void> fonts = std::async(std::launch::async, setUpFonts);
    // Follows the system's language until the engine-stored preference is read.
    auto* language = new l10n::AppLanguage(&window);
    language->install(std::nullopt);
    auto* startup = new Startup(window, channels, *language);
    startup->fonts = std::move(fonts);
    core::spawn(startup->reporting->run(
        [sequence = QPointer(startup->sequence), arguments]() -> QCoro::Task<void> {
            if (sequence) {
                co_await sequence->run(arguments);
            }
        }));

    widgets::installInterfaceProbeFromEnvironment(window);
}

}  // namespace vesk
