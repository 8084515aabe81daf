// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QString>

#include "core/observable.h"
#include "core/scheduler.h"
#include "features/workspace/logic/workspace_dock_types.h"
#include "records/preset_models.h"
#include "records/preset_ref.h"

namespace vesk::models {
class PresetRepository;
}

namespace vesk::workspace {

// Open or closed state of the dock's connection menu, kept apart from the menu widget so the
// page's rebind banner can open it. Notifies only on a real change.
class ConnectionMenuController : public core::Observable {
    Q_OBJECT

public:
    explicit ConnectionMenuController(QObject* parent = nullptr) : Observable(parent) {}

    bool isOpen() const noexcept { return _open; }
    void open();
    void close();
    void toggle();

private:
    bool _open = false;
};

// What the workspace's settings dock shows and changes: the stored preset selection, the
// selected printer's output target and TCP endpoint, the lists the preset menus offer, the dock
// width and the settings category. The engine stores everything but the category; this model
// reads it back after every change and saves the print settings and the dock width 500 ms after
// the last change.
//
// Every public operation catches its failures: the failure's text becomes error() and listeners
// are told (changed()). A success clears error(). After dispose() nothing is saved, notified or
// called back any more, even when the page disposes the model from inside one of its callbacks.
class WorkspaceDockViewModel : public core::Observable {
    Q_OBJECT

public:
    static constexpr double kMinDockWidth = 380;
    static constexpr double kMaxDockWidth = 520;
    static constexpr core::Duration kAutoSaveDelay{500};
    static inline const QString kDefaultTcpHost = QStringLiteral("127.0.0.1");
    static constexpr int kDefaultTcpPort = 9100;

    // Told after a successful selection or output change, and by refreshPresetKind on request.
    using ConfigurationChanged = std::function<void()>;
    // Saves the current print settings in the engine; false means they were not saved.
    using SaveSettings = std::function<bool()>;

    WorkspaceDockViewModel(models::PresetRepository& repository, core::Scheduler& scheduler,
                           ConfigurationChanged onConfigurationChanged, SaveSettings saveSettings,
                           QObject* parent = nullptr);
    ~WorkspaceDockViewModel() override;

    models::PresetRepository& repository() const noexcept { return _repository; }

    // The user printers, the compatible inks and every quality of the selected printer.
    const QList<records::PresetItem>& printers() const noexcept { return _printers; }
    const QList<records::PresetItem>& inks() const noexcept { return _inks; }
    const QList<records::PresetItem>& qualities() const noexcept { return _qualities; }

    // The selected printer is always a user one.
    const std::optional<records::PresetRef>& selectedPrinterRef() const noexcept {
        return _selectedPrinterRef;
    }
    const std::optional<records::PresetRef>& selectedInkRef() const noexcept {
        return _selectedInkRef;
    }
    const std::optional<records::PresetRef>& selectedQualityRef() const noexcept {
        return _selectedQualityRef;
    }
    // The listed item of each selected reference; none when unselected or not listed.
    std::optional<records::PresetItem> selectedPrinter() const;
    std::optional<records::PresetItem> selectedInk() const;
    std::optional<records::PresetItem> selectedQuality() const;

    const WorkspaceOutputTarget& outputTarget() const noexcept { return _outputTarget; }
    WorkspaceSettingsCategory category() const noexcept { return _category; }
    // Logical pixels, always within kMinDockWidth..kMaxDockWidth.
    double dockWidth() const noexcept { return _dockWidth; }
    // Selection, output or width changed since the last successful save.
    bool localSettingsDirty() const noexcept { return _localSettingsDirty; }
    bool autoSavePending() const noexcept { return _autoSaveTimer.isActive(); }
    // The text of the last failure; none after a success.
    const std::optional<QString>& error() const noexcept { return _error; }

    // The selected custom printer's endpoint, defaults when it has none.
    const QString& tcpHost() const noexcept { return _tcpHost; }
    int tcpPort() const noexcept { return _tcpPort; }
    // The selected printer's bound system queue, and whether it exists on this computer.
    const QString& queueName() const noexcept { return _queueName; }
    bool queueAvailable() const noexcept { return _queueAvailable; }

    // False only for a selected printer of the custom class; asks the engine every time.
    bool usesWindowsQueue() const;
    bool canEditTcpEndpoint() const;
    bool physicalOutputEnabled() const;

    ConnectionMenuController& connectionMenuController() noexcept { return _connectionMenu; }

    // The first full read, taking the stored dock width. Notifies.
    void load();
    // A full read that keeps the current dock width. Notifies.
    void reloadForProjectReplacement();
    // Re-reads the stored selection and the lists of one kind; with configurationChanged the
    // page is told afterwards. Never changes the dock width. Notifies.
    void refreshPresetKind(records::PresetKind kind, bool configurationChanged = false);

    // Each does nothing at all for a reference that is already selected or not listed as
    // compatible (and, for printers, not a user one); otherwise selects it in the engine,
    // re-reads, schedules the autosave, tells the page and notifies. The printer already
    // selected is chosen again while the open project's settings were made for another one:
    // selecting it hands it to the project.
    void selectPrinter(const records::PresetRef& ref);
    // Whether the open project's print settings do not fit the selection (another printer's
    // driver, an input slot it lacks); none tells nothing.
    void setProjectMismatch(std::function<bool()> mismatch) {
        _projectMismatch = std::move(mismatch);
    }
    void selectInk(const records::PresetRef& ref);
    void selectQuality(const records::PresetRef& ref);

    // Each does nothing when the selected printer cannot print there; otherwise stores the
    // target in the engine, schedules the autosave, tells the page and notifies.
    void selectPhysicalQueue();
    void selectTcpEndpoint();
    void selectPrintToFile();
    // Writes a custom printer's endpoint into its preset and selects the TCP target. False when
    // refused or when writing failed; the reason is in error().
    bool updateTcpEndpoint(const QString& host, qint64 port);

    // Saves the print settings, then the dock width. Notifies; nothing after dispose().
    void saveLocalSettings();
    // Notifies on a real change; not stored anywhere.
    void setCategory(WorkspaceSettingsCategory category);
    // Widens (dx > 0) or narrows the dock within its bounds; notifies and schedules the
    // autosave only when the width really changed.
    void resizeBy(double dx);
    // Opens the connection menu unless it is open.
    void openConnectionMenu();
    // Drops a pending autosave and releases every listener.
    void dispose() override;

private:
    bool _alive() const { return !isDisposed(); }
    void _applyNativeState(const records::WorkspacePresetLocalState& state, bool applyWidth);
    void _loadTcpEndpoint(const std::optional<records::PresetRef>& printerRef);
    void _loadScopedPresets();
    // The compatible inks and every quality of the selected printer; none without one.
    void _readInks();
    void _readQualities();
    void _readSupportedQueues();
    void _reloadNativeState(bool applyWidth);
    void _runSelection(const std::function<void()>& action, bool reloadQueues = false);
    void _selectOutput(const records::PresetRef& printerRef, records::PresetOutputTarget code,
                       const WorkspaceOutputTarget& target);
    // Applies, marks dirty, tells the page, notifies.
    void _runChange(const std::function<void()>& apply);
    void _markDirty();
    void _scheduleAutoSave();
    void _onAutoSaveTimer();
    void _configurationChanged();
    void _fail(std::exception_ptr failure);

    models::PresetRepository& _repository;
    core::Scheduler& _scheduler;
    ConfigurationChanged _onConfigurationChanged;
    SaveSettings _saveSettings;
    std::function<bool()> _projectMismatch;

    QList<records::PresetItem> _printers;
    QList<records::PresetItem> _inks;
    QList<records::PresetItem> _qualities;
    std::optional<records::PresetRef> _selectedPrinterRef;
    std::optional<records::PresetRef> _selectedInkRef;
    std::optional<records::PresetRef> _selectedQualityRef;
    WorkspaceOutputTarget _outputTarget = UnboundOutputTarget{};
    WorkspaceSettingsCategory _category = WorkspaceSettingsCategory::layout;
    double _dockWidth = kMinDockWidth;
    bool _localSettingsDirty = false;
    core::TimerHandle _autoSaveTimer;
    std::optional<QString> _error;
    QString _tcpHost = kDefaultTcpHost;
    int _tcpPort = kDefaultTcpPort;
    QString _queueName;
    bool _queueAvailable = false;
    ConnectionMenuController _connectionMenu;
};

}  // namespace vesk::workspace
