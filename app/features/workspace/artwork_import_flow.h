// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace vesk::core {
class Scheduler;
}
namespace vesk::models {
class AppState;
class JobModel;
class PrintSettingsModel;
}  // namespace vesk::models

namespace vesk::workspace {

class WorkspaceFileDialogs;

// The screen an import runs on and the models it works with. The flows report in the screen
// window's snack bar and stop touching the screen once it is gone; the models outlive it.
struct WorkspaceImportContext {
    QPointer<QWidget> screen;
    core::Scheduler* scheduler = nullptr;
    models::AppState* state = nullptr;
    models::PrintSettingsModel* settings = nullptr;
    models::JobModel* jobs = nullptr;
    WorkspaceFileDialogs* dialogs = nullptr;
};

// The open dialog, then the import of the chosen file. Never throws: failures are reported.
QCoro::Task<void> importArtworkFile(WorkspaceImportContext context);
// Imports one file as a new page of the open project under the document-loading spinner, then
// shows that page. Never throws: failures are reported and change nothing.
QCoro::Task<void> importArtworkPath(WorkspaceImportContext context, QString path);
// A file dropped on the workspace: a project file is handed to `openProject` (which replaces
// the open project), anything else is imported without waiting; the engine refuses what it
// cannot read.
void importDroppedFile(const WorkspaceImportContext& context, const QString& path,
                       const std::function<void(const QString&)>& openProject);

}  // namespace vesk::workspace
