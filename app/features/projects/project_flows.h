// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include "features/projects/logic/main_screen_flow.h"
#include "features/projects/logic/project_files.h"
#include "features/projects/logic/project_flow_types.h"
#include "features/projects/logic/workspace_replacement_controller.h"

class QWidget;

namespace vesk::core {
class Scheduler;
}
namespace vesk::platform {
class ProjectFileAccess;
}

namespace vesk::route {
class AppRouteState;
}

namespace vesk::projects {

class FileManager;
class ProjectDocument;
class ProjectFileDialogs;
class RecentProjectList;

// The main screen's project operations: replacing the open project under the loading spinner,
// opening with remembered file access, save and save as, the unsaved-changes choice and the
// recent-project operations. A child of the screen it serves: every step after a wait stops
// touching the screen once the screen has gone, and failures are shown there as 5-second
// messages.
class ProjectFlows : public QObject {
    Q_OBJECT

public:
    // Everything but the view outlives the screen.
    struct Services {
        core::Scheduler* scheduler = nullptr;
        ProjectDocument* document = nullptr;
        RecentProjectList* recentProjects = nullptr;
        platform::ProjectFileAccess* fileAccess = nullptr;
        WorkspaceReplacementController* replacement = nullptr;
        route::AppRouteState* route = nullptr;
        ProjectFileDialogs* fileDialogs = nullptr;
        FileManager* fileManager = nullptr;
        // Reloads what the workspace shows.
        std::function<QCoro::Task<void>()> refreshWorkspace;
        // Unsaved work outside the project, asked for before it is replaced; see
        // MainScreenFlow::Collaborators::releaseOtherDrafts.
        std::function<QCoro::Task<bool>()> releaseOtherDrafts;
        FileRemover removeFile = standardFileRemover();
        WritePermission mayWrite = standardWritePermission();
    };

    // The text a failure of the host's file access reads as; nativeStatus() translates it.
    static inline const QString kFileAccessFailedStatus =
        QStringLiteral("Unable to restore or retain project file access.");

    ProjectFlows(QWidget& view, Services services);
    ~ProjectFlows() override;

    MainScreenFlow& flow() { return *_flow; }

    // Started by controls; each ends once its flow has.
    QCoro::Task<void> newProject();
    QCoro::Task<void> pickAndOpenProject();
    // No path picks one with the open dialog.
    QCoro::Task<void> openFromHome(std::optional<QString> path);
    QCoro::Task<void> openPickedProject(QString path);
    QCoro::Task<void> openRecentProject(QString path);

    // A project never saved goes through save as. False when not saved, or when the host could
    // not remember access to the file (the project is saved then all the same).
    QCoro::Task<bool> saveProject();
    QCoro::Task<bool> saveProjectAs();
    QCoro::Task<DirtyDocumentChoice> chooseDirtyDocument();

    // Never fail: errors are shown as "Recent project operation failed: <error>".
    QCoro::Task<void> removeRecentProject(QString path, bool deleteFile);
    QCoro::Task<void> showProjectInFolder(QString path);
    QCoro::Task<void> clearRecentProjects();

    // Runs the operation under the spinner; a non-empty status is shown translated after the
    // prefix. On success the workspace and the recent list are reloaded. True when replaced.
    QCoro::Task<bool> replaceProject(std::function<QCoro::Task<QString>()> operation,
                                     WorkspaceReplacementKind kind,
                                     std::optional<QString> errorPrefix);
    // The engine's status text; host errors read as kFileAccessFailedStatus.
    QCoro::Task<QString> openProjectFile(QString path, ProjectOpenSource source);
    QCoro::Task<bool> rememberProjectFile(QString path);
    // After the open project was replaced: the workspace, then the recent list, read again.
    // False when the screen went in between.
    QCoro::Task<bool> reloadAfterReplacement();

    // A 5-second message over the screen, while it is there.
    void showError(const QString& text);

private:
    static QCoro::Task<bool> _replaceAction(QPointer<ProjectFlows> self,
                                            std::function<QCoro::Task<QString>()> operation,
                                            std::optional<QString> errorPrefix);
    QCoro::Task<bool> _finishSave(QString path);
    // Runs the save unless the file may not be written. True when saved; a refusal or a failed
    // save is shown.
    bool _saveIfWritable(const QString& path, const std::function<QString()>& save);
    void _showRecentError(std::exception_ptr error);
    // "Save failed: " and the status, the engine's as it gave it.
    void _showSaveFailure(const QString& status);

    QPointer<QWidget> _view;
    Services _services;
    std::unique_ptr<MainScreenFlow> _flow;
};

}  // namespace vesk::projects
