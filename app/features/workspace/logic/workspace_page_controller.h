// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>
#include <memory>

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include "core/scheduler.h"
#include "features/presets/logic/preset_editor_view_model.h"
#include "features/projects/logic/workspace_replacement_controller.h"
#include "features/workspace/logic/workspace_dock_view_model.h"
#include "records/preset_models.h"
#include "records/preset_ref.h"

namespace vesk::models {
class AppState;
class JobModel;
class MaintenanceLock;
class PresetRepository;
class PrintSettingsModel;
}  // namespace vesk::models

namespace vesk::workspace {

// What the workspace page does, without its widgets: it owns the dock's view model for its
// whole life and loads it once, on the first frame after the engine controller exists; reloads
// it after project replacements and after the engine reloaded its printer queues; opens, closes
// and disposes the preset editor's view model; removes printers; keeps the maintenance lock on
// the dock's printer; and answers the dock's callbacks. Failures the operator must see go out
// through configurationError().
class WorkspacePageController : public QObject {
    Q_OBJECT

public:
    struct Services {
        core::Scheduler& scheduler;
        models::AppState& appState;
        models::PrintSettingsModel& settings;
        models::JobModel& jobs;
        models::PresetRepository& repository;
        models::MaintenanceLock& maintenanceLock;
        projects::WorkspaceReplacementController& replacement;
    };

    explicit WorkspacePageController(Services services, QObject* parent = nullptr);
    ~WorkspacePageController() override;

    WorkspaceDockViewModel& dock() const noexcept { return *_dock; }
    // The open preset editor's model, or null.
    presets::PresetEditorViewModel* editor() const noexcept { return _editor; }
    bool initialLoadDone() const noexcept { return _initialLoadDone; }
    // The open project's printer queue must be bound again here, and no remap is pending.
    bool queueRebindRequired() const;

    // Follows the engine controller's existence; call on every change of the application state.
    void syncInitialized();

    // R and Shift+R: turns the artwork and renders a new soft proof.
    void rotatePage(int degrees);
    // After the printer-setup wizard closed and when the main screen refreshes the workspace.
    void refreshPrinterPresets();

    // Refused silently for driver profiles, non-user printers, driver inks and qualities, and
    // inks or qualities without a selected user printer.
    void openPresetEditor(records::PresetKind kind, const records::PresetRef& ref);
    void closePresetEditor();
    // The open editor deleted its preset: refresh that kind's list, then close.
    void deletePresetAndClose();
    // After the operator confirmed.
    void removePrinter(const records::PresetRef& ref);

    // Ends every watch and disposes both view models; later calls do nothing.
    void dispose();

signals:
    // The editor opened, closed or changed to another preset.
    void editorChanged();
    // A snack bar's text: "Settings operation failed: " and the failure's text.
    void configurationError(const QString& text);
    // A snack bar's text naming the page's own values a change of presets gave new ones.
    void pageValuesChanged(const QString& text);

private:
    void _refreshAfterPresetChange(records::PresetKind kind);
    void _showConfigurationError(const QString& failureText);
    void _onConfigurationChanged();
    bool _saveSettings();
    void _syncMaintenanceAccess();
    void _onSettingsChanged();

    Services _services;
    std::unique_ptr<WorkspaceDockViewModel> _dock;
    QPointer<presets::PresetEditorViewModel> _editor;
    std::unique_ptr<projects::WorkspaceReplacementReloadBinding> _replacementBinding;
    bool _initialLoadScheduled = false;
    bool _initialLoadDone = false;
    bool _lastQueueLoading = true;
    int _observationToken = 0;
    bool _disposed = false;
};

}  // namespace vesk::workspace
