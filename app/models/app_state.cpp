// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "models/app_state.h"

#include <QDebug>

#include "core/errors.h"
#include "ffi/progress_stream_controller.h"
#include "ffi/rip_ffi_wrapper.h"

namespace vesk::models {

namespace {

const QString kSystemTag = QStringLiteral("system");
const QString kMetric = QStringLiteral("metric");
const QString kImperial = QStringLiteral("imperial");

const core::WallClock& defaultClock() {
    static const core::WallClock clock;
    return clock;
}

bool sameStrings(const QStringList& a, const QStringList& b) {
    return a == b;
}

void consoleLine(const QString& line) {
    qInfo().noquote() << line;
}

}  // namespace

// --- Free functions ---

QString themeModeName(ThemeMode mode) {
    switch (mode) {
        case ThemeMode::light:
            return QStringLiteral("light");
        case ThemeMode::dark:
            return QStringLiteral("dark");
        case ThemeMode::system:
            break;
    }
    return kSystemTag;
}

ThemeMode themeModeFromName(QStringView name) {
    return name == u"dark"    ? ThemeMode::dark
           : name == u"light" ? ThemeMode::light
                              : ThemeMode::system;
}

const QStringList& supportedLanguageTags() {
    static const QStringList tags = {
        QStringLiteral("system"), QStringLiteral("zh-CN"), QStringLiteral("zh-TW"),
        QStringLiteral("en"),     QStringLiteral("ja"),    QStringLiteral("ko"),
        QStringLiteral("de"),     QStringLiteral("fr"),    QStringLiteral("es"),
        QStringLiteral("pt"),     QStringLiteral("it"),    QStringLiteral("ru"),
    };
    return tags;
}

QString normalizeLanguageTag(const QString& tag) {
    return supportedLanguageTags().contains(tag) ? tag : kSystemTag;
}

std::optional<l10n::AppLocale> localeOverrideForLanguageTag(const QString& tag) {
    const QString normalized = normalizeLanguageTag(tag);
    if (normalized == kSystemTag) {
        return std::nullopt;
    }
    const qsizetype dash = normalized.indexOf(u'-');
    if (dash > 0) {
        return l10n::AppLocale(normalized.left(dash), normalized.mid(dash + 1));
    }
    return l10n::AppLocale(normalized);
}

QString defaultUnitSystemFor(const l10n::AppLocale& locale) {
    static const QHash<QString, QString> replaced = {
        {QStringLiteral("BU"), QStringLiteral("MM")}, {QStringLiteral("DD"), QStringLiteral("DE")},
        {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
        {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")},
    };
    QString region = locale.country().toUpper();
    region = replaced.value(region, region);
    const bool imperial = region == u"US" || region == u"LR" || region == u"MM";
    return imperial ? kImperial : kMetric;
}

// --- Life and engine controller ---

AppState::AppState(core::Scheduler& scheduler, ffi::RipFfiWrapper& ffi, SettingsSync& settings,
                   std::optional<QString> launchProjectPath, const core::WallClock* clock,
                   QObject* parent)
    : core::Observable(parent)
    , _scheduler(scheduler)
    , _ffi(ffi)
    , _settings(settings)
    , _clock(clock ? clock : &defaultClock())
    , _recoveryScheduler(scheduler, kRecoveryDelay, [this] { _writeRecoverySnapshot(); })
    , _projectName(ffi::RipFfiWrapper::newProjectName())
    , _launchProjectPath(std::move(launchProjectPath)) {
    _previewPlanes = std::make_unique<PreviewPlanes>(scheduler, ffi, settings,
                                                     [this] { return _isInitialized; });
    connect(_previewPlanes.get(), &core::Observable::changed, this, &AppState::notifyListeners);
    connect(&settings, &SettingsSync::runtimeSettingsEdited, this,
            [this] { core::runGuarded([this] { _onSettingsEdited(); }); });
    connect(&settings, &SettingsSync::runtimeSettingsSettled, this,
            [this] { core::runGuarded([this] { _onSettingsSettled(); }); });
}

AppState::~AppState() {
    _stopTimers();
    _recoveryScheduler.dispose();
    disconnect(_progressSubscription);
}

QCoro::Task<void> AppState::initialize(QString resourceRoot, QString userRoot, QString cacheRoot,
                                       std::optional<QString> startupProject) {
    const QPointer<AppState> self(this);
    _cacheRoot = cacheRoot;
    _startupProjectOpened = false;
    _pendingStartupProject.reset();
    co_await _ffi.createControllerWithRoots(resourceRoot, userRoot, cacheRoot);
    if (!self || isDisposed()) {
        co_return;
    }
    _isInitialized = true;
    _subscribeToProgress();
    _loadLocalPreferences();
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
    disconnect(_progressSubscription);
    _progressSubscription =
        connect(_ffi.progressStream(), &ffi::ProgressStreamController::valueAdded, this,
                [this](double percent) {
                    core::runGuarded([this, percent] {
                        _progressPercent = percent;
                        _busy = _ffi.isBusy();
                        _takeStatus(_ffi.status());
                        notifyListeners();
                    });
                });
}

QCoro::Task<void> AppState::awaitRuntimeReady() {
    if (_runtimeAllowsWork()) {
        co_return;
    }
    if (!_runtimeReadyWaiter) {
        _runtimeReadyWaiter.emplace();
    }
    const core::Completer<void> waiter = *_runtimeReadyWaiter;
    co_await waiter.future();
}

void AppState::retryRuntimeInitialization() {
    if (!_isInitialized) {
        return;
    }
    _ffi.retryRuntimeInitialization();
    _handleRuntimeReadinessChanged();
}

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
    disconnect(&_settings, nullptr, this, nullptr);
    _isInitialized = false;
    _completeRuntimeReadyWait();
    // The soft-proof coordinator goes before the wrapper it renders through.
    _previewPlanes->dispose();
    _ffi.dispose();
    core::Observable::dispose();
}

// --- Readiness ---

bool AppState::_runtimeAllowsWork() const {
    return _runtimeReadiness == ffi::RuntimeReadiness::ready ||
           _runtimeReadiness == ffi::RuntimeReadiness::degraded;
}

void AppState::_watchRuntimeReadiness() {
    _ffi.onRuntimeReadinessChanged([self = QPointer<AppState>(this)] {
        core::runGuarded([&self] {
            if (self) {
                self->_handleRuntimeReadinessChanged();
            }
        });
    });
    _handleRuntimeReadinessChanged();
    _readinessPollTimer.cancel();
    _readinessPollTimer =
        _scheduler.every(kReadinessPollInterval, [this] { _handleRuntimeReadinessChanged(); });
}

void AppState::_handleRuntimeReadinessChanged() {
    if (!_isInitialized) {
        return;
    }
    const ffi::RuntimeReadiness readiness = _ffi.runtimeReadiness();
    const QString error = _ffi.runtimeReadinessError();
    const bool changed = readiness != _runtimeReadiness || error != _runtimeReadinessError;
    _runtimeReadiness = readiness;
    _runtimeReadinessError = error;
    if (_runtimeAllowsWork()) {
        if (_pendingStartupProject && !_openingStartupProject) {
            core::spawn(_openPendingStartupProject(this));
        }
        _completeRuntimeReadyWait();
    } else if (!_runtimeReadyWaiter) {
        _runtimeReadyWaiter.emplace();
    }
    if (changed) {
        notifyListeners();
    }
}

void AppState::_completeRuntimeReadyWait() {
    if (_runtimeReadyWaiter) {
        core::Completer<void> waiter = *std::exchange(_runtimeReadyWaiter, std::nullopt);
        waiter.complete();
    }
}

// --- Launch project ---

bool AppState::_isWorkerNotReadyError(const QString& text) {
    const QString lower = text.toLower();
    return lower.contains(u"driver options are not ready") ||
           (lower.contains(u"print worker") && lower.contains(u"not ready"));
}

QCoro::Task<void> AppState::_openPendingStartupProject(QPointer<AppState> self) {
    if (!self || !self->_pendingStartupProject || self->_openingStartupProject) {
        co_return;
    }
    self->_openingStartupProject = true;
    const QString path = *self->_pendingStartupProject;
    QString text;
    try {
        text = co_await self->_ffi.openProjectAsync(path);
    } catch (...) {
        text = core::errorText(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    AppState& state = *self;
    state._openingStartupProject = false;
    if (!state._isInitialized) {
        co_return;
    }
    if (!text.isEmpty()) {
        // The worker went away again while the file was loading: try once it is back.
        if (_isWorkerNotReadyError(text) && !state._runtimeAllowsWork()) {
            co_return;
        }
        state._pendingStartupProject.reset();
        // Shown to the user by the main screen, not as a poll error that clears itself.
        state._startupProjectError = text;
    } else {
        state._pendingStartupProject.reset();
        state._startupProjectOpened = true;
        state._startupProjectError.reset();
        state._projectReplaced();
        state._refreshProjectState(true, false);
        state._refreshRecentProjects();
    }
    state.notifyListeners();
}

std::optional<QString> AppState::takeStartupProjectError() {
    return std::exchange(_startupProjectError, std::nullopt);
}

// --- Project-state poll ---

void AppState::_refreshProjectState(bool force, bool scheduleRecovery) {
    if (!_isInitialized) {
        return;
    }
    if (force) {
        _projectStateKnown = false;
    }
    try {
        const bool dirty = _ffi.projectDirty() || _settings.runtimeSettingsPending();
        const std::int64_t revision = _ffi.projectRevision();
        if (_projectStateKnown && revision == _projectRevision && dirty == _projectDirty) {
            _pollSucceeded();
            return;
        }
        const bool remapRequired = _ffi.projectPresetRemapRequired();
        const QString remapReason = _ffi.projectPresetRemapReason();
        const bool queueBindingRequired = _ffi.projectQueueBindingRequired();
        const QString path = _ffi.projectPath();
        const QString name = _ffi.projectName();
        const QString uuid = _ffi.projectUuid();
        const QStringList recoveries = _ffi.projectRecoveries();
        const bool needs = queueBindingRequired && !remapRequired;

        const bool revisionChanged = revision != _projectRevision;
        const bool changed =
            dirty != _projectDirty || revisionChanged || remapRequired != _presetRemapRequired ||
            remapReason != _presetRemapReason || queueBindingRequired != _queueBindingRequired ||
            needs != _needsQueueBinding || path != _projectPath || name != _projectName ||
            uuid != _projectUuid || !sameStrings(recoveries, _projectRecoveries);

        _projectDirty = dirty;
        _projectRevision = revision;
        _presetRemapRequired = remapRequired;
        _presetRemapReason = remapReason;
        _queueBindingRequired = queueBindingRequired;
        _projectPath = path;
        _projectName = name;
        _projectUuid = uuid;
        _projectRecoveries = recoveries;
        _needsQueueBinding = needs;
        _projectStateKnown = true;

        if (scheduleRecovery && dirty && revisionChanged) {
            _recoveryScheduler.markChanged();
        }
        if (changed) {
            notifyListeners();
        }
        _pollSucceeded();
    } catch (...) {
        _setPollError(QStringLiteral("project/state refresh failed: ") +
                      core::errorText(std::current_exception()));
    }
}

void AppState::_setPollError(const QString& text) {
    _pollSuccessCount = 0;
    _pollError = text;
    consoleLine(QStringLiteral("poll error at ") + _clock->now().toString(Qt::ISODateWithMs) +
                QStringLiteral(": ") + text);
    notifyListeners();
}

void AppState::_pollSucceeded() {
    if (!_pollError) {
        return;
    }
    if (++_pollSuccessCount >= 3) {
        _pollSuccessCount = 0;
        _pollError.reset();
        notifyListeners();
    }
}

void AppState::_refreshRecentProjects() {
    if (!_isInitialized) {
        return;
    }
    try {
        const QStringList list = _ffi.recentProjects();
        if (!sameStrings(list, _recentProjects)) {
            _recentProjects = list;
            notifyListeners();
        }
        _pollSucceeded();
    } catch (...) {
        _setPollError(QStringLiteral("recent projects refresh failed: ") +
                      core::errorText(std::current_exception()));
    }
}

// --- Print settings pushed lazily ---

void AppState::_onSettingsEdited() {
    const bool wasDirty = _projectDirty;
    _projectDirty = true;
    _recoveryScheduler.markChanged();
    if (!wasDirty) {
        notifyListeners();
    }
}

void AppState::_onSettingsSettled() {
    if (!_isInitialized) {
        return;
    }
    try {
        const bool dirty = _ffi.projectDirty();
        if (dirty != _projectDirty) {
            _projectDirty = dirty;
            notifyListeners();
        }
    } catch (...) {
        // The next status poll reads the flag again.
    }
}

void AppState::_projectReplaced() {
    _settings.discardRuntimeSettings();
    _recoveryScheduler.cancel();
    forgetEndedStatus();  // the last job's word was about the project gone
}

// --- Recovery ---

void AppState::_writeRecoverySnapshot() {
    if (!_isInitialized) {
        return;
    }
    const bool pushed = !_settings.pushRuntimeSettings();
    if (_ffi.projectDirty()) {
        _ffi.writeProjectRecovery();
    }
    _refreshProjectState(false, false);
    // Edits the engine has not taken are not in this snapshot: the next one tries again.
    if (!pushed) {
        _recoveryScheduler.markChanged();
    }
}

QString AppState::currentProjectRecoveryPath() const {
    if (_projectUuid.isEmpty()) {
        return {};
    }
    QString listed = findProjectRecoveryPath(_projectUuid, _projectRecoveries);
    if (!listed.isEmpty()) {
        return listed;
    }
    if (_cacheRoot.isEmpty()) {
        return {};
    }
    QString root = _cacheRoot;
    if (root.endsWith(u'/')) {
        root.chop(1);
    }
    return root + QStringLiteral("/recovery/") + _projectUuid + QStringLiteral("/state.toml");
}

QString AppState::findProjectRecoveryPath(const QString& identifier, const QStringList& paths) {
    if (identifier.isEmpty()) {
        return {};
    }
    const QString suffix = u'/' + identifier.toLower() + QStringLiteral("/state.toml");
    for (const QString& path : paths) {
        QString folded = path.toLower();
        folded.replace(u'\\', u'/');
        if (folded.endsWith(suffix)) {
            return path;
        }
    }
    return {};
}

// --- Project operations ---

bool AppState::isProjectFilePath(const QString& path) {
    return path.toLower().endsWith(QStringLiteral(".veskstudio"));
}

void AppState::_afterProjectOperation() {
    _refreshProjectState(true, false);
    _refreshRecentProjects();
}

void AppState::noteProjectChanged() {
    _refreshProjectState();
    _refreshRecentProjects();
}

void AppState::_takeStatus(QString status) {
    if (_forgottenStatus && status != *_forgottenStatus) {
        _forgottenStatus.reset();
    }
    _status = std::move(status);
}

QString AppState::shownStatus() const {
    return _forgottenStatus && *_forgottenStatus == _status ? QString() : _status;
}

void AppState::forgetEndedStatus() {
    if (_busy || _status.isEmpty() || _forgottenStatus == _status) {
        return;
    }
    _forgottenStatus = _status;
    notifyListeners();
}

void AppState::noteOutputChanged(const QString& output) {
    if (_statusOutput == output) {
        return;
    }
    _statusOutput = output;
    forgetEndedStatus();
}

QString AppState::projectDisplayName() const {
    const bool untitled =
        _projectPath.isEmpty() && (_projectName == ffi::RipFfiWrapper::newProjectName());
    return untitled ? QString() : _projectName;
}

QString AppState::newProject() {
    QString text = _ffi.newProject();
    if (text.isEmpty()) {
        _projectReplaced();
    }
    _afterProjectOperation();
    return text;
}

QCoro::Task<QString> AppState::openProjectAsync(QString path) {
    const QPointer<AppState> self(this);
    if (!_isInitialized) {
        co_return kProjectControllerNotInitialized;
    }
    co_await awaitRuntimeReady();
    if (!self || !self->_isInitialized) {
        co_return kProjectControllerNotInitialized;
    }
    QString text = co_await self->_ffi.openProjectAsync(path);
    if (!self) {
        co_return text;
    }
    if (text.isEmpty()) {
        self->_projectReplaced();
    }
    self->_afterProjectOperation();
    co_return text;
}

QString AppState::saveProject() {
    if (std::optional<QString> refusal = _settings.pushRuntimeSettings()) {
        return *refusal;
    }
    QString text = _ffi.saveProject();
    if (text.isEmpty()) {
        _recoveryScheduler.cancel();
    }
    _afterProjectOperation();
    return text;
}

QString AppState::saveProjectAs(const QString& path) {
    if (std::optional<QString> refusal = _settings.pushRuntimeSettings()) {
        return *refusal;
    }
    QString text = _ffi.saveProjectAs(path);
    if (text.isEmpty()) {
        _recoveryScheduler.cancel();
    }
    _afterProjectOperation();
    return text;
}

QString AppState::restoreRecovery(const QString& recoveryPath) {
    QString text = _ffi.restoreProjectRecovery(recoveryPath);
    if (text.isEmpty()) {
        _projectReplaced();
    }
    _afterProjectOperation();
    return text;
}

void AppState::discardRecovery(const std::optional<QString>& recoveryPath) {
    _recoveryScheduler.cancel();
    _ffi.discardProjectRecovery(recoveryPath);
    _afterProjectOperation();
}

void AppState::discardRecoveryPath(const QString& recoveryPath) {
    if (recoveryPath.isEmpty()) {
        return;
    }
    _recoveryScheduler.cancel();
    _ffi.discardProjectRecovery(recoveryPath);
    _afterProjectOperation();
}

// --- Printing ---

QString AppState::_print(const std::function<QString()>& output) {
    if (!_isInitialized) {
        return kControllerNotInitializedError;
    }
    if (_runtimeReadiness != ffi::RuntimeReadiness::ready) {
        return kPrintWorkerNotReadyError;
    }
    if (std::optional<QString> refusal = _settings.pushRuntimeSettings()) {
        return *refusal;
    }
    QString text = output();
    refreshStatus();
    return text;
}

QString AppState::printPrn() {
    return _print([this] { return _ffi.printPrn(); });
}

QString AppState::savePrn(const QString& outputPath) {
    return _print([this, &outputPath] { return _ffi.savePrn(outputPath); });
}

QString AppState::defaultOutputFileName() {
    return _isInitialized ? _ffi.defaultOutputFileName() : QString();
}

// --- Preferences ---

void AppState::_loadLocalPreferences() {
    _themeMode = themeModeFromName(_ffi.themeMode());
    _languageTag = normalizeLanguageTag(_ffi.language());
    _localeOverride = localeOverrideForLanguageTag(_languageTag);
    const QString unit = _ffi.unitSystem();
    if (unit.isEmpty()) {
        _unitSystem = defaultUnitSystemFor(l10n::AppLocale::system());
    } else {
        _unitSystem = unit == kImperial ? kImperial : kMetric;
    }
    _refreshProjectState(true, false);
}

void AppState::setThemeMode(ThemeMode mode) {
    if (mode == _themeMode) {
        return;
    }
    _themeMode = mode;
    if (_isInitialized) {
        _ffi.setThemeMode(themeModeName(mode));
    }
    notifyListeners();
}

void AppState::setLanguageTag(const QString& tag) {
    const QString normalized = normalizeLanguageTag(tag);
    if (normalized == _languageTag) {
        return;
    }
    _languageTag = normalized;
    _localeOverride = localeOverrideForLanguageTag(normalized);
    if (_isInitialized) {
        _ffi.setLanguage(normalized);
    }
    notifyListeners();
}

void AppState::setUnitSystem(const QString& unit) {
    const QString value = unit == kImperial ? kImperial : kMetric;
    const bool changed = value != _unitSystem;
    _unitSystem = value;
    if (_isInitialized) {
        _ffi.setUnitSystem(value);
    }
    if (changed) {
        notifyListeners();
    }
}

}  // namespace vesk::models
