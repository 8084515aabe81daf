// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The facade's life and its engine controller: creation with the three roots, the progress
// subscription and status timer, and disposal. The other jobs live in app_state_<job>.cpp.
#include "models/app_state.h"

#include "core/errors.h"
#include "ffi/progress_stream_controller.h"
#include "ffi/rip_ffi_wrapper.h"

namespace vesk::models {

namespace {

// Runs the engine controller's life for AppState: initialize() creates the controller and starts
// the progress subscription and the timers, and the two disposal methods stop work again.
// disposeController() gives up the controller alone, while dispose() also ends the wrapper and the
// links to the settings. _isInitialized is the gate between them: it turns true only once creation
// has succeeded, and the preview planes read it through a callback.
const core::WallClock& defaultClock() {
    static const core::WallClock clock;
    return clock;
}

}  // namespace

AppState::AppState(core::Scheduler& scheduler, ffi::RipFfiWrapper& ffi, SettingsSync& settings,
                   std::optional<QString> launchProjectPath, const core::WallClock* clock,
                   QObject* parent)
    : core::Observable(parent)
    , _scheduler(scheduler)
    , _ffi(ffi)
    , _settings(settings)
    , _clock(clock ? clock : &defaultClock())
    , _launchProjectPath(std::move(launchProjectPath))
    , _projectName(ffi::RipFfiWrapper::newProjectName())
    , _recoveryScheduler(scheduler, kRecoveryDelay, [this] { _writeRecoverySnapshot(); }) {
    _previewPlanes = std::make_unique<PreviewPlanes>(scheduler, ffi, settings,
                                                     [this] { return _isInitialized; });
    connect(_previewPlanes.get(), &core::Observable::changed, this, &AppState::notifyListeners);
    // runGuarded() keeps a failure in the handler from unwinding into the settings' signal.
    connect(&settings, &SettingsSync::runtimeSettingsEdited, this,
            [this] { core::runGuarded([this] { _onSettingsEdited(); }); });
    connect(&settings, &SettingsSync::runtimeSettingsSettled, this,
            [this] { core::runGuarded([this] { _onSettingsSettled(); }); });
}

// Deleting the model does not dispose the wrapper; only dispose() does, so an owner calls that
// first, as AppContext does. The timers are stopped here because their callbacks capture this.
AppState::~AppState() {
    _stopTimers();
    _recoveryScheduler.dispose();
    disconnect(_progressSubscription);
}

QCoro::Task<void> AppState::initialize(QString resourceRoot, QString userRoot, QString cacheRoot,
                                       std::optional<QString> startupProject) {
    const QPointer<AppState> self(this);
    // These are set before the wait, so a failed creation leaves no pending project from an
    // earlier call.
    _cacheRoot = cacheRoot;
    _startupProjectOpened = false;
    _pendingStartupProject.reset();
    co_await _ffi.createControllerWithRoots(resourceRoot, userRoot, cacheRoot);
    // The model may have been deleted or disposed during the wait; going on would start timers on
    // a dead model.
    if (!self || isDisposed()) {
        co_return;
    }
    _isInitialized = true;
    _subscribeToProgress();
    _loadLocalPreferences();
    // A path that is not a project file is dropped without an error.
    if (startupProject && isProjectFilePath(*startupProject)) {
        _pendingStartupProject = startupProject;
    }
    _watchRuntimeReadiness();
    _statusTimer = _scheduler.every(kStatusPollInterval, [this] {
        _refreshProjectState();
        _ffi.checkTimedMaintenance();
    });
    notifyListeners();
}

void AppState::_subscribeToProgress() {
    // Without this, a second initialize() would leave two subscriptions and handle each value
    // twice. Disconnecting an empty connection is harmless.
    disconnect(_progressSubscription);
    _progressSubscription =
        connect(_ffi.progressStream(), &ffi::ProgressStreamController::valueAdded, this,
                [this](double percent) {
                    core::runGuarded([this, percent] {
                        // The percentage comes with the signal, while the busy flag and status are
                        // read from the engine at delivery.
                        _progressPercent = percent;
                        _busy = _ffi.isBusy();
                        _takeStatus(_ffi.status());
                        notifyListeners();
                    });
                });
}

// Without a controller it returns with neither an engine call nor a notification.
void AppState::refreshStatus() {
    if (!_isInitialized) {
        return;
    }
    _takeStatus(_ffi.status());
    _busy = _ffi.isBusy();
    _progressPercent = _ffi.printProgressPercent();
    notifyListeners();
}

void AppState::_stopTimers() {
    _statusTimer.cancel();
    _readinessPollTimer.cancel();
}

void AppState::disposeController() {
    if (!_isInitialized) {
        return;
    }
    // The timers stop first because the status timer calls the wrapper. Waiters are released last,
    // so they find _isInitialized already false.
    _stopTimers();
    _ffi.disposeController();
    _isInitialized = false;
    _completeRuntimeReadyWait();
}

void AppState::dispose() {
    if (isDisposed()) {
        return;
    }
    _stopTimers();
    _recoveryScheduler.dispose();
    disconnect(_progressSubscription);
    // The settings outlive this model, so their later edits would otherwise still reach it between
    // disposal and deletion.
    disconnect(&_settings, nullptr, this, nullptr);
    _isInitialized = false;
    // Releases a caller still in awaitRuntimeReady(), since readiness is no longer polled.
    _completeRuntimeReadyWait();
    // The soft-proof coordinator goes before the wrapper it renders through.
    _previewPlanes->dispose();
    _ffi.dispose();
    core::Observable::dispose();
}

}  // namespace vesk::models
