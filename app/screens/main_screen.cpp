// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "screens/main_screen.h"

#include <utility>

#include <QLabel>
#include <QLoggingCategory>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "channel/method_channel.h"
#include "core/errors.h"
#include "core/task.h"
#include "diagnostics/startup_trace.h"
#include "features/about/about_dialog.h"
#include "features/home/home_page.h"
#include "features/home/logic/home_view_model.h"
#include "features/maintenance/maintenance_page.h"
#include "features/presets/preset_editor_page.h"
#include "features/projects/logic/project_document.h"
#include "features/projects/logic/workspace_replacement_controller.h"
#include "features/projects/project_flows.h"
#include "features/route/app_route_state.h"
#include "features/setup/printer_setup_flow.h"
#include "features/shell/app_shell.h"
#include "features/updates/update_prompt.h"
#include "features/workspace/drop_size_fine_scan_dialog.h"
#include "features/workspace/workspace_page.h"
#include "ffi/rip_ffi_wrapper.h"
#include "l10n/app_language.h"
#include "l10n/app_strings.h"
#include "models/app_context.h"
#include "models/app_state.h"
#include "models/job_model.h"
#include "models/maintenance_lock.h"
#include "models/preview_planes.h"
#include "models/print_settings_model.h"
#include "platform/host_call.h"
#include "platform/project_file_access.h"
#include "screens/app_state_document.h"
#include "screens/project_open_handler.h"
#include "screens/recovery_offer.h"
#include "screens/runtime_readiness_banner.h"
#include "screens/settings_dialog.h"
#include "widgets/document_loading.h"
#include "widgets/progress_spinner.h"
#include "widgets/snack_bar_host.h"

namespace vesk::screens {

namespace {

// Runs the main window's content from the first frame to closing. A placeholder stays up while the
// application state starts; then the home, workspace and maintenance pages appear inside the
// shell. State changes come back through _onAppStateChanged(), which brings readiness, shell and
// title up to date. Project work goes through ProjectFlows, and closing through a coordinator that
// confirms, releases the engine and ends the host. The screen can be destroyed while a coroutine
// waits, so coroutines that use it afterwards hold it by QPointer and test it again.
Q_LOGGING_CATEGORY(lcMainScreen, "vesk.main_screen")

using diagnostics::StartupTrace;

// A finished task, for hooks that must return one when there is nothing to wait for.
QCoro::Task<void> done() {
    co_return;
}

// A screen whose window is never exposed (started minimised, say) is not painted; it starts
// anyway once this long has passed, as the start-up sequence bounds the window's first frame.
constexpr core::Duration kFirstFrameLimit = std::chrono::seconds(2);

// Records "main_screen.first_frame" once the screen has really been painted: posted from its
// first paint event, the mark runs after that frame has been drawn and flushed. Start-up is
// timed to it, and what follows the first frame starts only then, so it never holds that frame
// back; or at the time limit when nothing has painted by then.
class FirstFrameMark final : public QObject {
public:
    // Being a child of the screen, the mark goes when the screen goes. The event filter and the
    // time limit are both armed here, and whichever comes first runs `then`.
    FirstFrameMark(core::Scheduler& scheduler, QWidget& screen, std::function<void()> then)
        : QObject(&screen), _scheduler(scheduler), _then(std::move(then)) {
        screen.installEventFilter(this);
        _limit = scheduler.after(kFirstFrameLimit, [this] { _runThen(); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            // Removed at the first paint, so that later paints do not post the mark and the
            // deletion again.
            watched->removeEventFilter(this);
            core::afterFrame(_scheduler, this, [this] {
                StartupTrace::record(QStringLiteral("main_screen.first_frame"));
                _runThen();
                deleteLater();
            });
        }
        // False lets the paint event go on to the screen; true would swallow it.
        return false;
    }

private:
    void _runThen() {
        _limit.cancel();
        // Emptying the member before the call makes `then` run once at most. If the limit fires
        // first and the screen is painted later, the frame is still recorded but `then` is not run
        // a second time.
        if (auto then = std::exchange(_then, nullptr)) {
            then();
        }
    }

    core::Scheduler& _scheduler;
    std::function<void()> _then;
    core::TimerHandle _limit;
};

QCoro::Task<bool> answer(bool value) {
    co_return value;
}

// Fits a task with a bool result to a hook that returns none. The result is dropped, but an
// exception still reaches whoever awaits this.
QCoro::Task<void> ignoreResult(QCoro::Task<bool> task) {
    co_await std::move(task);
}

// The host quits once it has this; when it cannot be told, the application ends by itself
// rather than leave a window that no longer closes.
QCoro::Task<void> terminateHost(QPointer<channel::MethodChannel> channel,
                                std::function<void()> quit) {
    // Stays null when there was no channel, which is how the warning below tells the two cases
    // apart.
    std::exception_ptr failure;
    if (channel) {
        try {
            auto call = platform::callHost(*channel, QStringLiteral("terminate"));
            co_await std::move(call);
            // The host has been told and does the quitting, so the direct `quit` below is not
            // called as well.
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    qCWarning(lcMainScreen).noquote()
        << "The host could not be told to quit; quitting directly:"
        << (failure ? core::errorText(failure) : QStringLiteral("no channel"));
    if (quit) {
        quit();
    }
}

// Home's recent list as the project flows use it.
class HomeRecentProjects final : public projects::RecentProjectList {
public:
    // The same view model is set on the Home page, so the flows and the page work on one list. It
    // is not owned and must outlive this object.
    explicit HomeRecentProjects(home::HomeViewModel& home) : _home(home) {}
    QCoro::Task<void> load() override { return _home.load(); }
    QCoro::Task<void> remove(QString path) override { return _home.remove(std::move(path)); }
    QCoro::Task<void> clear() override { return _home.clear(); }
    QCoro::Task<void> reloadAfterSave(QString path) override {
        return _home.reloadAfterSave(std::move(path));
    }

private:
    home::HomeViewModel& _home;
};

}  // namespace

// The order of construction matters. The flows receive the document, recent list, file access and
// replacement controller made in the initialiser list, and the request handler comes after the
// flows because its hook opens projects through them. The services dereferenced here, such as the
// scheduler, models, home and projectOpen, must be set; `language` may be null.
MainScreen::MainScreen(Services services, QWidget* parent)
    : QWidget(parent)
    , _services(std::move(services))
    , _appState(_services.models->appState())
    , _settings(_services.models->printSettingsModel())
    , _fileAccess(std::make_unique<platform::ProjectFileAccess>(*_services.projectOpen))
    , _document(std::make_unique<AppStateDocument>(_appState))
    , _recentProjects(std::make_unique<HomeRecentProjects>(*_services.home))
    , _updatePrompt(new updates::UpdatePrompt(*_services.updateService,
                                              updates::UpdatePrompt::systemOpenUrl(), this))
    , _replacement(new projects::WorkspaceReplacementController(this))
    , _maintenanceLock(new models::MaintenanceLock(this)) {
    setObjectName(QStringLiteral("main-screen"));
    // Pages that paint nothing of their own show the theme's surface, not the start-up colour.
    setAutoFillBackground(true);
    const QPointer<MainScreen> self(this);

    projects::ProjectFlows::Services flows;
    flows.scheduler = _services.scheduler;
    flows.document = _document.get();
    flows.recentProjects = _recentProjects.get();
    flows.fileAccess = _fileAccess.get();
    flows.replacement = _replacement;
    flows.route = _services.route;
    flows.fileDialogs = _services.fileDialogs;
    flows.fileManager = _services.fileManager;
    // The flows may call these after the screen is gone. A refresh is then a finished task, while
    // releasing drafts answers false, so that no flow takes a draft as released when nothing has
    // done it.
    flows.refreshWorkspace = [self] { return self ? self->_refreshWorkspace() : done(); };
    flows.releaseOtherDrafts = [self] {
        return self ? self->_releasePresetDraft() : answer(false);
    };
    _flows = new projects::ProjectFlows(*this, std::move(flows));

    connect(&_appState, &models::AppState::changed, this,
            [this] { core::runGuarded([this] { _onAppStateChanged(); }); });
    if (_services.language != nullptr) {
        connect(_services.language, &l10n::AppLanguage::languageChanged, this,
                [this] { core::runGuarded([this] { _retranslate(); }); });
    }

    ProjectOpenHandler::Hooks hooks;
    hooks.initialized = [this] { return _appState.isInitialized(); };
    // _initError is also set when a step after initialisation fails, such as loading the recent
    // list. Testing _initialized as well keeps that from counting as a failed start.
    hooks.initializationFailed = [this] { return !_initialized && _initError.has_value(); };
    // Projects from the host are refused while a close is under way, since the close may already
    // be releasing the engine.
    hooks.acceptsProjects = [this] { return _close.idle(); };
    hooks.openProject = [this](QString path) {
        return ignoreResult(_flows->flow().openPlatformProject(std::move(path)));
    };
    hooks.requestClose = [this] { return closeWindow(); };
    // Installing the handler tells the host the screen is ready for what it holds. Closing is
    // intercepted by the host window itself: every close request comes back as "requestExit".
    _hostRequests = new ProjectOpenHandler(*_services.scheduler, *_services.projectOpen,
                                           std::move(hooks), this);

    _placeholder = new QWidget;
    _placeholder->setObjectName(QStringLiteral("main-screen-placeholder"));
    _spinner = new widgets::ProgressSpinner(*_services.scheduler, _placeholder);
    _spinner->setObjectName(QStringLiteral("main-screen-spinner"));
    _failure = new QLabel(_placeholder);
    _failure->setObjectName(QStringLiteral("initialization-failure"));
    _failure->setTextFormat(Qt::PlainText);
    _failure->setAlignment(Qt::AlignCenter);
    _failure->setWordWrap(true);
    auto* placeholderLayout = new QVBoxLayout(_placeholder);
    placeholderLayout->addStretch();
    placeholderLayout->addWidget(_spinner, 0, Qt::AlignCenter);
    placeholderLayout->addWidget(_failure);
    placeholderLayout->addStretch();
    _stack = new QStackedLayout(this);
    _stack->addWidget(_placeholder);
    _showPlaceholder();

    // After the first frame the application state starts, and while the engine's controller is
    // made the pages hidden behind the placeholder are built (or when they are first needed).
    new FirstFrameMark(*_services.scheduler, *this, [self] {
        if (self) {
            core::spawn(_initializeApp(self));
        }
        // A QCoro task starts running when it is called, so _initializeApp() has already run to
        // its first suspension here, and the pointer is tested again. If the state was initialised
        // beforehand, that run has built the pages and this call returns at once.
        if (self) {
            self->_ensurePages();
        }
    });
}

// Children left to QWidget's destructor would be deleted after this class's members are gone. The
// shell and the settings dialog hold callbacks that capture this screen, so they are deleted while
// the members still exist.
MainScreen::~MainScreen() {
    // The shell's commands reach into this screen; it goes first.
    delete _shell;
    delete _settingsDialog;
    _replacement->dispose();
    _maintenanceLock->dispose();
}

// Builds the three pages at the first call; later calls return at once. The workspace page serves
// as the mark that the pages exist, and _retranslate() relies on it before touching the other two.
void MainScreen::_ensurePages() {
    if (_workspacePage != nullptr) {
        return;
    }
    const QPointer<MainScreen> self(this);
    _homePage = new home::HomePage(*_services.scheduler, this);
    _homePage->setModel(_services.home);
    connect(_homePage, &home::HomePage::newProjectRequested, this,
            [this] { core::spawn(_flows->newProject()); });
    connect(_homePage, &home::HomePage::openProjectRequested, this,
            [this] { core::spawn(_flows->openFromHome(std::nullopt)); });
    connect(_homePage, &home::HomePage::openRecentRequested, this,
            [this](const QString& path) { core::spawn(_flows->openFromHome(path)); });
    connect(_homePage, &home::HomePage::showInFolderRequested, this,
            [this](const QString& path) { core::spawn(_flows->showProjectInFolder(path)); });
    connect(_homePage, &home::HomePage::removeRecentRequested, this,
            [this](const QString& path, bool deleteFile) {
                core::spawn(_flows->removeRecentProject(path, deleteFile));
            });
    connect(_homePage, &home::HomePage::clearRecentRequested, this,
            [this] { core::spawn(_flows->clearRecentProjects()); });
    workspace::WorkspacePage::Services workspace;
    workspace.scheduler = _services.scheduler;
    workspace.models = _services.models;
    workspace.maintenanceLock = _maintenanceLock;
    workspace.replacement = _replacement;
    // `self` is read before the first suspension and not after it. Captures belong to the lambda
    // object and not to the coroutine's frame, so they cannot be relied on once the task has
    // suspended.
    workspace.addPrinter = [self]() -> QCoro::Task<void> {
        if (self) {
            auto wizard = self->showPrinterSetup(false);
            co_await std::move(wizard);
        }
    };
    workspace.openRecentProject = [this](const QString& path) {
        core::spawn(_flows->openRecentProject(path));
    };
    workspace.openPickedProject = [this](const QString& path) {
        core::spawn(_flows->openPickedProject(path));
    };
    _workspacePage = new workspace::WorkspacePage(std::move(workspace), this);
    _maintenancePage = new maintenance::MaintenancePage(*_services.scheduler, *_maintenanceLock,
                                                        &_settings, &_appState, this);
    // Until the shell takes them over, the pages are children of the screen outside its layout.
    // Left unhidden, they could appear over the placeholder when the screen is shown.
    _homePage->hide();
    _workspacePage->hide();
    _maintenancePage->hide();
}

// Shows the spinner while no error is stored and the failure text once there is one. After a
// language change the prefix is built again in the new language; the stored error text stays as it
// was.
void MainScreen::_showPlaceholder() {
    _spinner->setVisible(!_initError);
    _failure->setVisible(_initError.has_value());
    if (_initError) {
        _failure->setText(l10n::AppStrings::current().initializationFailed() +
                          QStringLiteral(": ") + *_initError);
    }
    _stack->setCurrentWidget(_placeholder);
}

void MainScreen::_showInitialized() {
    _ensurePages();
    // The view is built once; a later call just brings it to the front and updates it.
    if (_initializedView == nullptr) {
        _initializedView = new QWidget;
        _initializedView->setObjectName(QStringLiteral("main-screen-initialized"));
        auto* banner = new RuntimeReadinessBanner(_initializedView);
        banner->setModel(&_appState);

        shell::ShellCommands commands;
        commands.newProject = [this] { return _flows->newProject(); };
        commands.openProject = [this] { return _flows->pickAndOpenProject(); };
        commands.saveProject = [this] { return ignoreResult(_flows->saveProject()); };
        commands.saveProjectAs = [this] { return ignoreResult(_flows->saveProjectAs()); };
        // The workspace and its import come later; until then there is nothing to import into.
        commands.importArtwork = [this] { return _workspacePage->importArtwork(); };
        commands.rotatePage = [this](int degrees) { _workspacePage->rotatePage(degrees); };
        // Uses the supplied close hook instead of ending anything here. The question about unsaved
        // changes and the release of the engine belong to closeWindow(), which the request handler
        // reaches through its requestClose hook.
        commands.exit = [this] {
            if (_services.closeWindow) {
                _services.closeWindow();
            }
        };
        commands.settings = [this] { showSettings(); };
        commands.about = [this] { showAbout(); };
        _shell = new shell::AppShell(
            *_services.scheduler, *_services.route, _maintenanceLock, _services.projectMenu,
            std::move(commands), {_homePage, _workspacePage, _maintenancePage}, _initializedView);
        auto* column = new QVBoxLayout(_initializedView);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(banner);
        // The stretch of 1 gives the shell the height the banner leaves free.
        column->addWidget(_shell, 1);
        _stack->addWidget(_initializedView);
        if (_services.language != nullptr) {
            connect(_services.language, &l10n::AppLanguage::languageChanged, banner,
                    &RuntimeReadinessBanner::retranslate);
        }
    }
    _stack->setCurrentWidget(_initializedView);
    // Changes that came before the shell existed were not passed to it, so the current state is
    // handed over now.
    _onAppStateChanged();
}

// Starts the application state, shows the pages, syncs readiness, loads the recent list, refreshes
// the workspace and offers recovery one frame later. It takes a QPointer because the screen may be
// destroyed during one of the waits. An exception from any of the awaited steps ends in the one
// handler at the bottom.
QCoro::Task<void> MainScreen::_initializeApp(QPointer<MainScreen> self) {
    models::AppState& state = self->_appState;
    // The state was started before this screen, so the view and the readiness are enough; the list
    // is not loaded and no recovery is offered on this path.
    if (state.isInitialized()) {
        self->_initialized = true;
        self->_initError.reset();
        self->_showInitialized();
        core::afterFrame(*self->_services.scheduler, self, [self] {
            if (self) {
                self->_syncRuntimeReadiness();
            }
        });
        co_return;
    }
    std::exception_ptr failure;
    try {
        StartupTrace::record(QStringLiteral("app_state.initialize.begin"));
        const RuntimeRoots roots = self->_services.runtimeRoots();
        StartupTrace::record(QStringLiteral("runtime_roots.selected"), roots.resource);
        auto initialize =
            state.initialize(roots.resource, roots.user, roots.cache, state.launchProjectPath());
        co_await std::move(initialize);
        StartupTrace::record(QStringLiteral("app_state.initialize.complete"));
        if (!self) {
            co_return;
        }
        self->_initialized = true;
        self->_initError.reset();
        self->_showInitialized();
        self->_syncRuntimeReadiness();
        auto load = self->_services.home->load();
        co_await std::move(load);
        if (!self) {
            co_return;
        }
        auto refresh = self->_refreshWorkspace();
        co_await std::move(refresh);
        if (!self) {
            co_return;
        }
        self->_onAppStateChanged();
        core::afterFrame(*self->_services.scheduler, self, [self] {
            if (self) {
                core::spawn(_offerRecovery(self));
            }
        });
    } catch (...) {
        // Kept and handled after the block, so that the reporting below runs outside the exception
        // handler.
        failure = std::current_exception();
    }
    if (!failure) {
        co_return;
    }
    // Recorded before the pointer is tested, so the trace has the failure even if the screen is
    // gone.
    StartupTrace::recordFailure(QStringLiteral("app_state.initialize.failed"), failure);
    if (!self) {
        co_return;
    }
    self->_flows->flow().completeStartup(false);
    self->_initError = core::errorText(failure);
    // A failure before _initialized was set turns the placeholder into the failure text. A later
    // one, say from loading the recent list, leaves the pages in view and is just reported by the
    // message below.
    if (!self->_initialized) {
        self->_showPlaceholder();
    }
    self->_showError(l10n::AppStrings::current().initializationFailed() + QStringLiteral(": ") +
                     *self->_initError);
}

// Called at every state change, but the settings are loaded again only when the readiness differs
// from the last one seen. It must run after a change of readiness for the settings model to learn
// of it.
void MainScreen::_syncRuntimeReadiness() {
    const ffi::RuntimeReadiness readiness = _appState.runtimeReadiness();
    if (readiness != _lastReadiness) {
        // Stored before the calls below, so that a change notification arriving during them finds
        // no difference and does not start the same work again.
        _lastReadiness = readiness;
        const bool ready = readiness == ffi::RuntimeReadiness::ready;
        _settings.setRuntimeReadiness(readiness);
        // Edits a refused push left behind go to the engine first or stay pending.
        if (ready) {
            _settings.loadOptions();
            _settings.loadSettings(models::PendingEdits::keep);
            if (_setupAtStart.shouldShow(readiness, _settings.printerSetupRequired())) {
                qCInfo(lcMainScreen) << "The engine asks for a printer to be set up.";
                // Waits for a frame, so that the pages can be drawn before the wizard opens over
                // them.
                core::afterFrame(*_services.scheduler, this, [self = QPointer<MainScreen>(this)] {
                    if (self) {
                        core::spawn(ignoreResult(self->showPrinterSetup(true)));
                    }
                });
            }
            core::spawn(_refreshWorkspace(models::PendingEdits::keep));
        }
    }
    // Outside the comparison on purpose: a project waiting to be opened can be dealt with while
    // the readiness stays the same.
    _finishStartupIfPossible();
}

// Completes the start-up once, when the state is initialised and no start-up project is waiting.
// Until then each state change tries again through _syncRuntimeReadiness().
void MainScreen::_finishStartupIfPossible() {
    if (!_initialized || _startupFinished || _appState.pendingStartupProject()) {
        return;
    }
    // Set before the calls below, so that a state change they cause cannot complete the start-up
    // twice.
    _startupFinished = true;
    const bool opened = _appState.startupProjectOpened();
    _flows->flow().completeStartup(opened);
    if (const std::optional<QString> error = _appState.takeStartupProjectError()) {
        const l10n::AppStrings strings = l10n::AppStrings::current();
        _showError(strings.openFailed() + QStringLiteral(": ") + strings.nativeStatus(*error));
    }
    const QPointer<MainScreen> self(this);
    // The workspace is refreshed again only if a start-up project was opened; the update check
    // runs either way.
    core::afterFrame(*_services.scheduler, this, [self, opened] {
        if (self && opened) {
            core::spawn(self->_refreshWorkspace());
        }
        if (self) {
            core::spawn(self->_updatePrompt->check(self, true));
        }
    });
}

// The shell exists from _showInitialized() on; before that, readiness and title alone are updated.
void MainScreen::_onAppStateChanged() {
    _syncRuntimeReadiness();
    if (_shell != nullptr) {
        _shell->setState({_appState.isInitialized(), _appState.pendingStartupProject().has_value(),
                          _appState.projectDirty(), _appState.projectDisplayName()});
    }
    _updateTitle();
}

void MainScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Every page and dialog of the window shows its messages here.
    widgets::SnackBarHost::install(this, *_services.scheduler);
    // _updateTitle() sets nothing while the screen is hidden, so a title changed in the meantime
    // is applied now.
    _updateTitle();
}

// Puts together name, change mark and application name: a changed project "Poster" begins with
// "Poster *", and an empty name shows the "untitled" text. _lastTitle is stored only when the
// title is really set, so one skipped while hidden is not taken as done.
void MainScreen::_updateTitle() {
    const l10n::AppStrings strings = l10n::AppStrings::current();
    const QString name = _appState.projectDisplayName();
    QString title = name.isEmpty() ? strings.untitled() : name;
    if (_appState.projectDirty()) {
        title += QStringLiteral(" *");
    }
    title += QStringLiteral(" - Vesk Studio");
    // Only once the screen is in its window, which is the one whose title this is.
    if (title != _lastTitle && isVisible()) {
        _lastTitle = title;
        window()->setWindowTitle(title);
    }
}

// Opens the printer wizard and returns its result. `required` is true when the engine asked for a
// printer at start-up and false when the user adds one from the workspace. The callback refreshes
// the workspace's printer presets if the pages exist.
QCoro::Task<bool> MainScreen::showPrinterSetup(bool required) {
    const QPointer<MainScreen> self(this);
    // Made before it is awaited: GCC 12 destroys temporaries of a co_await expression twice.
    auto wizard =
        setup::showPrinterSetup(this, *_services.scheduler, _services.models->presetRepository(),
                                &_settings, required, [self] {
                                    if (self && self->_workspacePage != nullptr) {
                                        self->_workspacePage->refreshPrinterPresets();
                                    }
                                });
    const bool finished = co_await std::move(wizard);
    co_return finished;
}

// For reloads around a project change: pending edits belong to the settings before it and are
// dropped. The readiness path passes `keep` instead.
QCoro::Task<void> MainScreen::_refreshWorkspace() {
    return _refreshWorkspace(models::PendingEdits::drop);
}

// Reloads options and settings, then presets, jobs and preview. It awaits nothing, so the whole
// refresh has been done by the time the call returns its task.
QCoro::Task<void> MainScreen::_refreshWorkspace(models::PendingEdits pending) {
    _ensurePages();
    // Whatever the readiness: a record left from before would be pushed over the project.
    _settings.loadOptions();
    _settings.loadSettings(pending);
    if (_workspacePage != nullptr) {
        _workspacePage->refreshPrinterPresets();
    }
    models::JobModel& jobs = _services.models->jobModel();
    jobs.refreshJobs();
    models::PreviewPlanes& planes = _appState.previewPlanes();
    // Done even without jobs, so that a plane from the previous content does not remain valid.
    planes.invalidatePreview();
    if (!jobs.jobs().isEmpty()) {
        // Read after loadSettings(), so the preview is made from the values just loaded.
        const records::PrintSettings& settings = _settings.settings();
        planes.setPreviewMode(models::previewModeOfPlane(settings.previewPlane));
        planes.generatePreview(settings, true);
    }
    co_return;
}

// Offers to restore the newest recovery package. It asks once per screen: the flag is set before
// the wait, so a second call cannot open another question, and it stays unset while there is no
// package to offer.
QCoro::Task<void> MainScreen::_offerRecovery(QPointer<MainScreen> self) {
    if (!self || self->_recoveryOffered) {
        co_return;
    }
    models::AppState& state = self->_appState;
    const QStringList packages = state.projectRecoveries();
    if (packages.isEmpty()) {
        co_return;
    }
    self->_recoveryOffered = true;
    const l10n::AppStrings strings = l10n::AppStrings::current();
    const QString newest = newestPath(packages);
    auto ask = askRecovery(self);
    const std::optional<bool> restore = co_await std::move(ask);
    // Without an answer the package stays for the next start.
    if (!self || !restore) {
        co_return;
    }
    if (!*restore) {
        // Just the newest package is discarded; other packages in the list are not touched here.
        state.discardRecovery(newest);
        self->_flows->flow().completeRecovery(projects::RecoveryFlowResult::discarded);
        co_return;
    }
    // Shared, because the restore task writes the error text and this coroutine reads it after the
    // task has ended.
    auto status = std::make_shared<QString>();
    auto run = self->_replacement->run(
        projects::WorkspaceReplacementKind::recoveryRestore, [self, newest, status] {
            // The inner lambda captures nothing and takes its values as parameters. Parameters are
            // copied into the coroutine's frame and survive a suspension, while captures would go
            // with the lambda object.
            return [](QPointer<MainScreen> self, QString newest,
                      std::shared_ptr<QString> status) -> QCoro::Task<bool> {
                if (!self) {
                    co_return false;
                }
                *status = self->_appState.restoreRecovery(newest);
                // An empty status means success. Any other text is the error shown below, and
                // false keeps the workspace from being reloaded.
                if (!status->isEmpty()) {
                    co_return false;
                }
                auto reload = self->_flows->reloadAfterReplacement();
                co_return co_await std::move(reload);
            }(self, newest, status);
        });
    const bool restored = co_await std::move(run);
    if (!self) {
        co_return;
    }
    if (restored) {
        self->_flows->flow().completeRecovery(projects::RecoveryFlowResult::restored);
    } else {
        self->_flows->flow().completeRecovery(projects::RecoveryFlowResult::failed);
        self->_showError(strings.openFailed() + QStringLiteral(": ") + *status);
    }
}

// Runs the close sequence. A request that comes while one is running returns at once, so the user
// is not asked twice and the engine is not released twice.
QCoro::Task<void> MainScreen::closeWindow() {
    if (!_close.idle()) {
        co_return;
    }
    const QPointer<MainScreen> self(this);
    // Carries the user's choice to discard from the confirm step to the release step, which would
    // otherwise refuse a project that is still changed.
    auto discardChosen = std::make_shared<bool>(false);
    projects::WindowCloseCoordinator::Steps steps;
    steps.confirm = [self, discardChosen] { return _confirmDirtyForClose(self, discardChosen); };
    steps.prepare = [] { return done(); };
    steps.release = [self, discardChosen] {
        return self && self->_releaseForClose(*discardChosen);
    };
    // The host window intercepts every close request, so there is nothing to turn on again.
    steps.rearm = [] { return done(); };
    // Holds the channel and the quit function instead of the screen, so the host can still be told
    // after the screen has been destroyed.
    steps.terminate = [channel = QPointer(_services.projectOpen), quit = _services.quit] {
        return terminateHost(channel, quit);
    };
    auto sequence = widgets::withDocumentLoading(
        *_services.scheduler, this,
        [coordinator = &_close, steps = std::move(steps)] { return coordinator->handle(steps); });
    co_await std::move(sequence);
}

// Answers whether the window may close. The preset draft comes first and then the project; a
// refusal at either, or the loss of the screen during a wait, answers false.
QCoro::Task<bool> MainScreen::_confirmDirtyForClose(QPointer<MainScreen> self,
                                                    std::shared_ptr<bool> discardChosen) {
    if (!self) {
        co_return false;
    }
    auto release = self->_releasePresetDraft();
    if (!co_await std::move(release) || !self) {
        co_return false;
    }
    models::AppState& state = self->_appState;
    // Comes before the changed flag is read, here as in _releaseForClose(), so that the flag is
    // judged after the state has been told of a possible change.
    state.noteProjectChanged();
    if (!state.projectDirty()) {
        co_return true;
    }
    auto choose = self->_flows->chooseDirtyDocument();
    const projects::DirtyDocumentChoice choice = co_await std::move(choose);
    if (!self) {
        co_return false;
    }
    switch (choice) {
        case projects::DirtyDocumentChoice::cancel:
            co_return false;
        case projects::DirtyDocumentChoice::save: {
            auto save = self->_flows->saveProject();
            const bool saved = co_await std::move(save);
            // Closing goes on only if the save succeeded and the screen still exists, so a failed
            // save keeps the window and its changes.
            co_return saved&& self;
        }
        case projects::DirtyDocumentChoice::discard:
            // The recovery package goes too; otherwise the next start could offer the changes the
            // user has just given up.
            state.discardRecovery();
            *discardChosen = true;
            co_return true;
    }
    // Reached only by a value outside the three choices, which is treated like cancel.
    co_return false;
}

QCoro::Task<bool> MainScreen::_releasePresetDraft() {
    // Without the pages there is no draft either.
    return _workspacePage != nullptr ? _workspacePage->editorPage()->releaseDraft() : answer(true);
}

// Last step before the host is ended. Unless the user chose to discard, a project changed since
// the confirmation stops the close by returning false, with the engine still in place.
bool MainScreen::_releaseForClose(bool discardChosen) {
    _appState.noteProjectChanged();
    if (!discardChosen && _appState.projectDirty()) {
        return false;
    }
    // The settings model still works with the controller, so it is prepared before the controller
    // is disposed of.
    _settings.prepareForControllerDisposal();
    if (_appState.isInitialized()) {
        _appState.disposeController();
    } else {
        // When start-up did not complete, the controller is disposed of directly through the ffi
        // layer.
        _appState.ffi().disposeController();
    }
    return true;
}

// Keeps to one dialog: while it exists, another call raises it. Reading and writing go straight to
// the application state, so a choice takes effect without a separate confirming step here.
void MainScreen::showSettings() {
    if (_settingsDialog) {
        _settingsDialog->raise();
        return;
    }
    SettingsDialog::Binding binding;
    binding.read = [state = QPointer(&_appState)] {
        return state ? GeneralSettings{models::themeModeName(state->themeMode()),
                                       state->languageTag(), state->unitSystem()}
                     : GeneralSettings{};
    };
    binding.setTheme = [this](const QString& theme) {
        _appState.setThemeMode(models::themeModeFromName(theme));
    };
    binding.setLanguageTag = [this](const QString& tag) { _appState.setLanguageTag(tag); };
    binding.setUnitSystem = [this](const QString& unit) { _appState.setUnitSystem(unit); };
    binding.languageTags = models::supportedLanguageTags();
    auto* dialog = new SettingsDialog(this, std::move(binding));
    _settingsDialog = dialog;
    // The dialog is the receiver, so the connection ends with it. It also follows settings changed
    // elsewhere while it is open.
    connect(&_appState, &models::AppState::changed, dialog, &SettingsDialog::refresh);
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    // open() returns at once and does not wait for the user, so the dialog lives on the heap and
    // deletes itself when finished.
    dialog->open();
}

void MainScreen::showAbout() {
    // The logo's streak opens the drop-size fine scan over this screen.
    const QPointer<MainScreen> self(this);
    core::spawn(about::showAboutDialog(this, *_services.scheduler, *_updatePrompt, [self] {
        if (self) {
            // Held separately from the screen, because the import can be asked for long after the
            // dialog was opened. If the page is gone by then, the import is a finished task that
            // does nothing.
            const QPointer<workspace::WorkspacePage> page(self->_workspacePage);
            auto importPath = [page](QString path) {
                return page ? page->importArtworkPath(std::move(path)) : done();
            };
            core::spawn(workspace::openDropSizeFineScanDialog(
                self, {*self->_services.scheduler, self->_appState, std::move(importPath)}));
        }
    }));
}

// Passes a language change to whatever has been built so far; shell, pages and dialog may each
// still be missing.
void MainScreen::_retranslate() {
    if (_shell != nullptr) {
        _shell->retranslate();
    }
    if (_workspacePage != nullptr) {
        _homePage->retranslate();
        _workspacePage->retranslate();
        _maintenancePage->retranslate();
    }
    if (_settingsDialog) {
        _settingsDialog->retranslate();
    }
    // _showPlaceholder() also brings the placeholder to the front, so after initialisation it
    // would cover the pages.
    if (!_initialized) {
        _showPlaceholder();
    }
    // The title may contain the translated "untitled" text, so it is built again as well.
    _onAppStateChanged();
}

void MainScreen::_showError(const QString& text) {
    _flows->showError(text);
}

}  // namespace vesk::screens
