// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QCoroTask>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "core/observable.h"
#include "core/scheduler.h"
#include "core/task.h"
#include "core/wall_clock.h"
#include "ffi/runtime_readiness.h"
#include "l10n/app_locale.h"
#include "models/preview_planes.h"
#include "models/recovery_scheduler.h"
#include "models/settings_sync.h"

namespace vesk::ffi {
class RipFfiWrapper;
}

namespace vesk::models {

enum class ThemeMode { system = 0, light = 1, dark = 2 };

// "system", "light" or "dark", as the engine stores the preference.
QString themeModeName(ThemeMode mode);
// The mode a stored or chosen name stands for: light and dark by name, system for anything else.
ThemeMode themeModeFromName(QStringView name);

// The tag itself when it is one of the supported tags ("system", "zh-CN", "zh-TW", "en", ...),
// else "system". Case matters: "zh-cn" is not supported.
QString normalizeLanguageTag(const QString& tag);
// None for "system"; "zh-TW" gives language zh with region TW, "de" language de alone.
std::optional<l10n::AppLocale> localeOverrideForLanguageTag(const QString& tag);
// "imperial" for the regions US, LR and MM (and the old code BU), else "metric".
QString defaultUnitSystemFor(const l10n::AppLocale& locale);

// The supported language tags in the order the settings dialog lists them.
const QStringList& supportedLanguageTags();

// The central observable model: the engine controller's life and readiness, the open project's
// state as the engine reports it, status and progress, recovery snapshots, the project and print
// operations, and three engine-stored preferences. Whether print settings wait for the engine it
// asks the settings' owner, which it is built with.
//
// Everything runs on the event loop. The getters read stored state and work in every state;
// engine polls and preference writes need a controller. Every change notifies through
// changed(), except where a member says otherwise.
class AppState : public core::Observable {
    Q_OBJECT

public:
    static constexpr core::Duration kStatusPollInterval{400};
    static constexpr core::Duration kReadinessPollInterval{250};
    static constexpr core::Duration kRecoveryDelay{10000};

    // The wrapper is disposed with this model; the settings must outlive it. The clock stamps
    // console lines.
    AppState(core::Scheduler& scheduler, ffi::RipFfiWrapper& ffi, SettingsSync& settings,
             std::optional<QString> launchProjectPath, const core::WallClock* clock = nullptr,
             QObject* parent = nullptr);
    ~AppState() override;

    ffi::RipFfiWrapper& ffi() const noexcept { return _ffi; }

    // --- Life and engine controller ---

    // Creates the controller, reads the preferences, takes a project file as the pending launch
    // project, then starts the readiness watch and the 400 ms status timer; notifies at the end.
    // A creation failure propagates and leaves the state uninitialised, without timers.
    QCoro::Task<void> initialize(QString resourceRoot, QString userRoot, QString cacheRoot,
                                 std::optional<QString> startupProject);
    // Completes when readiness is ready or degraded (at once when it already is), or when the
    // controller goes away.
    QCoro::Task<void> awaitRuntimeReady();
    void retryRuntimeInitialization();
    // Status, busy flag and progress from the engine; notifies every time.
    void refreshStatus();
    // Stops the timers and destroys the controller; the stored project state stays.
    void disposeController();
    void dispose() override;

    // --- Stored state ---

    ThemeMode themeMode() const noexcept { return _themeMode; }
    const std::optional<l10n::AppLocale>& localeOverride() const noexcept {
        return _localeOverride;
    }
    const QString& languageTag() const noexcept { return _languageTag; }
    const QString& unitSystem() const noexcept { return _unitSystem; }
    bool isInitialized() const noexcept { return _isInitialized; }
    const QString& status() const noexcept { return _status; }
    double progressPercent() const noexcept { return _progressPercent; }
    bool busy() const noexcept { return _busy; }
    // The engine's dirty flag, or print settings waiting for the engine.
    bool projectDirty() const noexcept { return _projectDirty; }
    const std::optional<QString>& pollError() const noexcept { return _pollError; }
    bool startupProjectOpened() const noexcept { return _startupProjectOpened; }
    const std::optional<QString>& pendingStartupProject() const noexcept {
        return _pendingStartupProject;
    }
    // Why the launch project did not open (the engine's text or the failure's text form), for
    // the main screen to show once; none when it opened or was never tried.
    const std::optional<QString>& startupProjectError() const noexcept {
        return _startupProjectError;
    }
    // Answers startupProjectError and clears it, without notifying.
    std::optional<QString> takeStartupProjectError();
    ffi::RuntimeReadiness runtimeReadiness() const noexcept { return _runtimeReadiness; }
    const QString& runtimeReadinessError() const noexcept { return _runtimeReadinessError; }
    std::int64_t projectRevision() const noexcept { return _projectRevision; }
    bool presetRemapRequired() const noexcept { return _presetRemapRequired; }
    const QString& presetRemapReason() const noexcept { return _presetRemapReason; }
    bool queueBindingRequired() const noexcept { return _queueBindingRequired; }
    // Queue binding required and no preset remap required.
    bool needsQueueBinding() const noexcept { return _needsQueueBinding; }
    const QString& projectPath() const noexcept { return _projectPath; }
    const QString& projectName() const noexcept { return _projectName; }
    // The project's name as the operator reads it: "" while it still carries the name the
    // engine gives every new project and has no file, so screens show their own "Untitled" in
    // the current language. A file that really is named so keeps its name.
    QString projectDisplayName() const;
    const QString& projectUuid() const noexcept { return _projectUuid; }
    const QStringList& projectRecoveries() const noexcept { return _projectRecoveries; }
    const QStringList& recentProjects() const noexcept { return _recentProjects; }
    const QString& cacheRoot() const noexcept { return _cacheRoot; }
    const std::optional<QString>& launchProjectPath() const noexcept { return _launchProjectPath; }

    // --- Project and recovery ---
    // Texts are the engine's: "" is success. Project operations end with a forced project-state
    // poll and a reload of the recent list.

    QString newProject();
    QCoro::Task<QString> openProjectAsync(QString path);
    // Refused with the settings' refusal (kSettingsNotAppliedError, ": " and the engine's
    // reason) while edits cannot be pushed, leaving the project dirty.
    QString saveProject();
    QString saveProjectAs(const QString& path);
    // Polls the project state (recovery allowed) and reloads the recent list.
    void noteProjectChanged();

    QString currentProjectRecoveryPath() const;
    static QString findProjectRecoveryPath(const QString& identifier, const QStringList& paths);
    QString restoreRecovery(const QString& recoveryPath);
    // Without a path (or with ""), the open project's package.
    void discardRecovery(const std::optional<QString>& recoveryPath = std::nullopt);
    // "" does nothing at all.
    void discardRecoveryPath(const QString& recoveryPath);

    static bool isProjectFilePath(const QString& path);

    // --- Printing ---

    static inline const QString kControllerNotInitializedError =
        QStringLiteral("error: controller not initialized");
    static inline const QString kPrintWorkerNotReadyError =
        QStringLiteral("error: print worker is not ready");
    static inline const QString kProjectControllerNotInitialized =
        QStringLiteral("Project controller is not initialized.");

    QString printPrn();
    QString savePrn(const QString& outputPath);
    QString defaultOutputFileName();

    // The status line as the workspace shows it: the engine's, but "" for a run's last word the
    // operator has moved on from (forgetEndedStatus), until the engine says something new.
    QString shownStatus() const;
    // The last run's word, when no run is under way, is not shown from now on: a print starts, or
    // the project or where prints go changed. A run under way keeps its word, which is the
    // operator's to read however it ends. Notifies when the shown status changed.
    void forgetEndedStatus();
    // `output` names the selected printer and where it prints; once it changed, the last ended
    // run's word is forgotten.
    void noteOutputChanged(const QString& output);

    // --- Preview planes ---
    // The soft-proof side of this model: the preview mode, the coordinator, the revision and
    // source page, generatePreview, invalidatePreview, setPreviewMode and the plane getters.
    // Its changes notify this model's listeners. The coordinator pushes waiting settings before
    // it renders and renders nothing while they cannot be pushed.
    PreviewPlanes& previewPlanes() const noexcept { return *_previewPlanes; }

    // --- Preferences ---

    // Stored and notified; written to the engine when a controller exists.
    void setThemeMode(ThemeMode mode);
    void setLanguageTag(const QString& tag);
    // "imperial" only for exactly that text, else "metric"; written to the engine also when
    // unchanged, notified only on a change.
    void setUnitSystem(const QString& unit);

private:
    // Each job's code is a file of its own, app_state.cpp for the controller and
    // app_state_<job>.cpp for every other; its private members stand below under its name.

    // --- Controller (app_state.cpp) ---
    void _subscribeToProgress();
    void _stopTimers();

    core::Scheduler& _scheduler;
    ffi::RipFfiWrapper& _ffi;
    SettingsSync& _settings;
    const core::WallClock* _clock;
    std::unique_ptr<PreviewPlanes> _previewPlanes;
    bool _isInitialized = false;
    QString _status;
    double _progressPercent = 0;
    bool _busy = false;
    QMetaObject::Connection _progressSubscription;
    core::TimerHandle _statusTimer;
    QString _cacheRoot;

    // --- Readiness (app_state_readiness.cpp) ---
    bool _runtimeAllowsWork() const;
    void _watchRuntimeReadiness();
    void _handleRuntimeReadinessChanged();
    void _completeRuntimeReadyWait();

    ffi::RuntimeReadiness _runtimeReadiness = ffi::RuntimeReadiness::loadingSettings;
    QString _runtimeReadinessError;
    std::optional<core::Completer<void>> _runtimeReadyWaiter;
    core::TimerHandle _readinessPollTimer;

    // --- Launch project (app_state_launch_project.cpp) ---
    static QCoro::Task<void> _openPendingStartupProject(QPointer<AppState> self);
    static bool _isWorkerNotReadyError(const QString& text);

    std::optional<QString> _launchProjectPath;
    bool _startupProjectOpened = false;
    std::optional<QString> _pendingStartupProject;
    std::optional<QString> _startupProjectError;
    bool _openingStartupProject = false;

    // --- State poll (app_state_poll.cpp) ---
    void _refreshProjectState(bool force = false, bool scheduleRecovery = true);
    void _setPollError(const QString& text);
    void _pollSucceeded();
    void _refreshRecentProjects();
    // An edit marks the project dirty and arms the recovery timer; notifies when the project
    // was clean.
    void _onSettingsEdited();
    // The engine holds the edits: its own dirty flag decides again; notifies when it changed.
    void _onSettingsSettled();

    bool _projectStateKnown = false;
    bool _projectDirty = false;
    std::optional<QString> _pollError;
    int _pollSuccessCount = 0;
    std::int64_t _projectRevision = 0;
    bool _presetRemapRequired = false;
    QString _presetRemapReason;
    bool _queueBindingRequired = false;
    bool _needsQueueBinding = false;
    QString _projectPath;
    QString _projectName;
    QString _projectUuid;
    QStringList _projectRecoveries;
    QStringList _recentProjects;

    // --- Recovery (app_state_recovery.cpp) ---
    void _writeRecoverySnapshot();

    RecoveryScheduler _recoveryScheduler;

    // --- Project operations (app_state_project.cpp) ---
    // A project opened, made or restored: the edits before it are dropped, no snapshot is due.
    void _projectReplaced();
    void _afterProjectOperation();

    // --- Printing (app_state_printing.cpp) ---
    // The guards of both print operations around the engine call.
    QString _print(const std::function<QString()>& output);
    void _takeStatus(QString status);

    std::optional<QString> _forgottenStatus;
    std::optional<QString> _statusOutput;

    // --- Preferences (app_state_preferences.cpp) ---
    void _loadLocalPreferences();

    ThemeMode _themeMode = ThemeMode::system;
    std::optional<l10n::AppLocale> _localeOverride;
    QString _languageTag = QStringLiteral("system");
    QString _unitSystem = QStringLiteral("metric");
};

}  // namespace vesk::models
