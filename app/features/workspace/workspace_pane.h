// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>
#include <optional>

#include <QCoroTask>
#include <QString>
#include <QWidget>

#include "core/scheduler.h"
#include "features/workspace/logic/workspace_dock_types.h"

namespace vesk::models {
class AppState;
class JobModel;
class PrintSettingsModel;
}  // namespace vesk::models

namespace vesk::workspace {

class LayoutPreviewCanvas;
class WorkspaceActionBar;
class WorkspaceFileDialogs;
class WorkspacePageStrip;
class WorkspacePreviewArea;
class WorkspaceStatusBar;
struct WorkspaceImportContext;

// The working pane beside the settings dock: the action bar, the soft proof of the active page
// on the layout preview (which takes dropped files), the strip of the project's pages and the
// status bar. It holds no document data: pages, settings, planes, status and progress are read
// from the shared models, which outlive it. Messages go to the snack bar of its window.
class WorkspacePane : public QWidget {
    Q_OBJECT

public:
    using OpenProject = std::function<void(const QString& path)>;
    // The output the dock has chosen; none lets the print settings' queue decide.
    using OutputTargetSource = std::function<std::optional<WorkspaceOutputTarget>()>;

    WorkspacePane(core::Scheduler& scheduler, models::AppState& state,
                  models::PrintSettingsModel& settings, models::JobModel& jobs,
                  QWidget* parent = nullptr);
    ~WorkspacePane() override;

    // Opens a project file dropped on the pane, replacing the open project.
    void setOnOpenPickedProject(OpenProject open) { _openPickedProject = std::move(open); }
    void setOutputTargetSource(OutputTargetSource source) { _outputTarget = std::move(source); }
    // Null: the standard dialogs. Not owned.
    void setFileDialogs(WorkspaceFileDialogs* dialogs) { _dialogs = dialogs; }

    // The open dialog, then the import of the chosen file. Reports its own failures.
    QCoro::Task<void> importArtworkFile();
    // Imports the file at `path` as a new page. Reports its own failures.
    QCoro::Task<void> importArtworkPath(QString path);
    // What a drop of `path` does: opens a project file, imports anything else.
    void handleDroppedFile(const QString& path);
    // Prints the active page to the output target. Does nothing while a print flow runs.
    // Reports its own failures.
    QCoro::Task<void> print();
    bool printing() const { return _printing; }

    WorkspaceActionBar* actionBar() const { return _actionBar; }
    WorkspacePreviewArea* previewArea() const { return _previewArea; }
    WorkspacePageStrip* pageStrip() const { return _pageStrip; }
    WorkspaceStatusBar* statusBar() const { return _statusBar; }
    LayoutPreviewCanvas* canvas() const;

private:
    WorkspaceImportContext importContext();
    WorkspaceOutputTarget outputTarget() const;
    void setPrinting(bool printing);

    core::Scheduler& _scheduler;
    models::AppState& _state;
    models::PrintSettingsModel& _settings;
    models::JobModel& _jobs;
    OpenProject _openPickedProject;
    OutputTargetSource _outputTarget;
    WorkspaceFileDialogs* _dialogs = nullptr;
    bool _printing = false;

    WorkspaceActionBar* _actionBar;
    WorkspacePreviewArea* _previewArea;
    WorkspacePageStrip* _pageStrip;
    WorkspaceStatusBar* _statusBar;
};

}  // namespace vesk::workspace
