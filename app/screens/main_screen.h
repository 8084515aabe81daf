// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include "core/scheduler.h"
#include "features/projects/logic/window_close_coordinator.h"
#include "features/setup/logic/printer_setup_at_start.h"
#include "ffi/runtime_readiness.h"
#include "screens/runtime_roots.h"

class QLabel;
class QStackedLayout;

namespace vesk::channel {
class MethodChannel;
}
namespace vesk::home {
class HomePage;
class HomeViewModel;
}  // namespace vesk::home
namespace vesk::l10n {
class AppLanguage;
}
namespace vesk::maintenance {
class MaintenancePage;
}
namespace vesk::models {
class AppContext;
class AppState;
class MaintenanceLock;
class PrintSettingsModel;
enum class PendingEdits;
}  // namespace vesk::models
namespace vesk::platform {
class ProjectFileAccess;
}
namespace vesk::workspace {
class WorkspacePage;
}
namespace vesk::route {
class AppRouteState;
}
namespace vesk::projects {
class FileManager;
class ProjectDocument;
class ProjectFileDialogs;
class ProjectFlows;
class RecentProjectList;
class WorkspaceReplacementController;
}  // namespace vesk::projects
namespace vesk::shell {
class AppShell;
}
namespace vesk::updates {
class UpdatePrompt;
class UpdateService;
}  // namespace vesk::updates
namespace vesk::widgets {
class ProgressSpinner;
}

namespace vesk::screens {

class ProjectOpenHandler;
class SettingsDialog;

// The application's one screen. It wires the shared models to each other, to the engine's
// start and to the host: on its first frame it initialises the application state over the
// engine's root folders, follows the runtime's readiness, finishes start-up on Home or the
// workspace, offers the package an interrupted run left, keeps the window title in step with
// the open project, answers the host's requests and runs the one close sequence. Until the
// application state has initialised it shows a spinner (or the failure) in place of the shell.
class MainScreen : public QWidget {
    Q_OBJECT

public:
    struct Services {
        core::Scheduler* scheduler = nullptr;
        models::AppContext* models = nullptr;
        route::AppRouteState* route = nullptr;
        home::HomeViewModel* home = nullptr;
        updates::UpdateService* updateService = nullptr;
        l10n::AppLanguage* language = nullptr;
        channel::MethodChannel* projectOpen = nullptr;
        // Absent: no project menu.
        channel::MethodChannel* projectMenu = nullptr;
        projects::ProjectFileDialogs* fileDialogs = nullptr;
        projects::FileManager* fileManager = nullptr;
        std::function<RuntimeRoots()> runtimeRoots;
        // Asks the window to close; the host turns that into the close sequence.
        std::function<void()> closeWindow;
        // Ends the application when the host cannot be told to.
        std::function<void()> quit;
    };

    explicit MainScreen(Services services, QWidget* parent = nullptr);
    ~MainScreen() override;

    bool initialized() const noexcept { return _initialized; }
    const std::optional<QString>& initializationError() const noexcept { return _initError; }
    bool startupFinished() const noexcept { return _startupFinished; }
    shell::AppShell* shell() const { return _shell; }
    projects::ProjectFlows& flows() const { return *_flows; }
    const projects::WindowCloseCoordinator& closeCoordinator() const { return _close; }

    // The close sequence: the unsaved-changes choice, the engine controller released, then
    // "terminate" to the host. Does nothing while one runs or once closing.
    QCoro::Task<void> closeWindow();
    void showSettings();
    void showAbout();
    // The Add Printer wizard, required at the first start when the engine asks for a printer,
    // optional from the workspace; true after a successful finish.
    QCoro::Task<bool> showPrinterSetup(bool required);

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<void> _initializeApp(QPointer<MainScreen> self);
    // Home, the workspace and maintenance, once.
    void _ensurePages();
    static QCoro::Task<void> _offerRecovery(QPointer<MainScreen> self);
    static QCoro::Task<bool> _confirmDirtyForClose(QPointer<MainScreen> self,
                                                   std::shared_ptr<bool> discardChosen);
    // After a project was replaced: the engine's record replaces any edits.
    QCoro::Task<void> _refreshWorkspace();
    QCoro::Task<void> _refreshWorkspace(models::PendingEdits pending);
    void _syncRuntimeReadiness();
    void _finishStartupIfPossible();
    void _onAppStateChanged();
    // Sets the window's title when it differs from the last one set.
    void _updateTitle();
    // The preset editor's unsaved draft, asked for before the project's own choice.
    QCoro::Task<bool> _releasePresetDraft();
    bool _releaseForClose(bool discardChosen);
    QCoro::Task<void> _terminate();
    void _showInitialized();
    void _showPlaceholder();
    void _retranslate();
    void _showError(const QString& text);

    Services _services;
    models::AppState& _appState;
    models::PrintSettingsModel& _settings;
    projects::WindowCloseCoordinator _close;
    std::unique_ptr<platform::ProjectFileAccess> _fileAccess;
    std::unique_ptr<projects::ProjectDocument> _document;
    std::unique_ptr<projects::RecentProjectList> _recentProjects;
    updates::UpdatePrompt* _updatePrompt;
    projects::WorkspaceReplacementController* _replacement;
    models::MaintenanceLock* _maintenanceLock;
    projects::ProjectFlows* _flows = nullptr;
    home::HomePage* _homePage = nullptr;
    workspace::WorkspacePage* _workspacePage = nullptr;
    maintenance::MaintenancePage* _maintenancePage = nullptr;
    ProjectOpenHandler* _hostRequests = nullptr;
    QPointer<SettingsDialog> _settingsDialog;

    QStackedLayout* _stack = nullptr;
    QWidget* _placeholder = nullptr;
    widgets::ProgressSpinner* _spinner = nullptr;
    QLabel* _failure = nullptr;
    QWidget* _initializedView = nullptr;
    shell::AppShell* _shell = nullptr;

    std::optional<QString> _lastTitle;
    bool _recoveryOffered = false;
    setup::PrinterSetupAtStart _setupAtStart;
    bool _startupFinished = false;
    bool _initialized = false;
    std::optional<QString> _initError;
    std::optional<ffi::RuntimeReadiness> _lastReadiness;
};

}  // namespace vesk::screens
