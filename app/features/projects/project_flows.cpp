// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/projects/project_flows.h"

#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include "core/errors.h"
#include "features/projects/file_manager.h"
#include "features/projects/logic/project_document.h"
#include "features/projects/project_dialogs.h"
#include "features/route/app_route_state.h"
#include "l10n/app_strings.h"
#include "platform/host_call.h"
#include "platform/project_file_access.h"
#include "widgets/document_loading.h"
#include "widgets/snack_bar_host.h"

namespace vesk::projects {

namespace {

// Engine calls that answer at once, as the operations replaceProject() awaits.
QCoro::Task<QString> newProjectStatus(ProjectDocument* document) {
    // Gives a plain call the task type that replaceProject() takes. An empty text means success,
    // as _replaceAction() reads it.
    co_return document->newProject();
}

// The flows' collaborators outlive nothing: once the screen has gone they answer "no".
QCoro::Task<DirtyDocumentChoice> chooseIfMounted(QPointer<ProjectFlows> self) {
    if (!self) {
        // The same answer as a dialog closed without a choice.
        co_return DirtyDocumentChoice::cancel;
    }
    auto choose = self->chooseDirtyDocument();
    co_return co_await std::move(choose);
}

QCoro::Task<bool> saveIfMounted(QPointer<ProjectFlows> self) {
    if (!self) {
        co_return false;
    }
    auto save = self->saveProject();
    co_return co_await std::move(save);
}

QCoro::Task<bool> replaceIfMounted(QPointer<ProjectFlows> self,
                                   std::function<QCoro::Task<QString>()> operation,
                                   WorkspaceReplacementKind kind,
                                   std::optional<QString> errorPrefix) {
    if (!self) {
        co_return false;
    }
    auto replace = self->replaceProject(std::move(operation), kind, std::move(errorPrefix));
    co_return co_await std::move(replace);
}

QCoro::Task<QString> openIfMounted(QPointer<ProjectFlows> self, QString path,
                                   ProjectOpenSource source) {
    if (!self) {
        // This operation reports by text, so "no" has to be a non-empty status; an empty one would
        // read as a project opened.
        co_return ProjectFlows::kFileAccessFailedStatus;
    }
    auto open = self->openProjectFile(std::move(path), source);
    co_return co_await std::move(open);
}

// Rethrows the stored exception to sort it by type. The two host errors give true, and callers
// turn them into a status or a message; any other exception gives false, and callers throw it on.
// The pointer must hold an exception, since rethrowing a null one is undefined.
bool isHostError(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const core::PlatformException&) {
        return true;
    } catch (const platform::MissingPluginError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

// The view is also the QObject parent, so the flows are destroyed with the screen. The
// collaborators therefore hold them through a QPointer, while the document outlives the screen and
// is captured as a plain pointer. The route must not be null, as it is dereferenced here.
ProjectFlows::ProjectFlows(QWidget& view, Services services)
    : QObject(&view), _view(&view), _services(std::move(services)) {
    const QPointer<ProjectFlows> self(this);
    ProjectDocument* document = _services.document;
    MainScreenFlow::Collaborators collaborators;
    collaborators.projectDirty = [document] { return document->projectDirty(); };
    collaborators.recoveryPath = [document] { return document->currentProjectRecoveryPath(); };
    collaborators.chooseDirtyDocument = [self] { return chooseIfMounted(self); };
    collaborators.saveProject = [self] { return saveIfMounted(self); };
    collaborators.discardRecoveryPath = [document](const QString& path) {
        document->discardRecoveryPath(path);
    };
    // No prefix here: a failure shows the translated status alone.
    collaborators.newProject = [self, document] {
        return replaceIfMounted(
            self, [document] { return newProjectStatus(document); },
            WorkspaceReplacementKind::newProject, std::nullopt);
    };
    // The screen is checked twice, once before the replacement is requested and again in
    // openIfMounted() when the operation starts, because the screen may go between the two. The
    // prefix is read at each opening, so it is in the language current at that time.
    collaborators.openProject = [self](QString path, ProjectOpenSource source) {
        return replaceIfMounted(
            self, [self, path, source] { return openIfMounted(self, path, source); },
            WorkspaceReplacementKind::openProject, l10n::AppStrings::current().openFailed());
    };
    collaborators.releaseOtherDrafts = _services.releaseOtherDrafts;
    _flow = std::make_unique<MainScreenFlow>(*_services.route, std::move(collaborators));
}

ProjectFlows::~ProjectFlows() = default;

void ProjectFlows::showError(const QString& text) {
    if (!_view) {
        return;
    }
    widgets::SnackBarHost::install(_view, *_services.scheduler)
        .show(text, widgets::SnackBarKind::screenError);
}

void ProjectFlows::_showSaveFailure(const QString& status) {
    const l10n::AppStrings strings = l10n::AppStrings::current();
    showError(strings.saveFailed() + QStringLiteral(": ") + strings.operationStatus(status));
}

void ProjectFlows::_showRecentError(std::exception_ptr error) {
    showError(l10n::AppStrings::current().recentProjectOperationFailed(core::errorText(error)));
}

QCoro::Task<bool> ProjectFlows::replaceProject(std::function<QCoro::Task<QString>()> operation,
                                               WorkspaceReplacementKind kind,
                                               std::optional<QString> errorPrefix) {
    if (!_view) {
        co_return false;
    }
    const QPointer<ProjectFlows> self(this);
    // The lambda is not a coroutine itself. It passes its captures by value to the static
    // _replaceAction(), whose frame owns the copies, so they last through the waits even if the
    // lambda is destroyed. A coroutine lambda would read its captures from the lambda object after
    // each wait.
    auto run = _services.replacement->run(
        kind, [self, operation = std::move(operation), errorPrefix = std::move(errorPrefix)] {
            return _replaceAction(self, operation, errorPrefix);
        });
    co_return co_await std::move(run);
}

QCoro::Task<bool> ProjectFlows::_replaceAction(QPointer<ProjectFlows> self,
                                               std::function<QCoro::Task<QString>()> operation,
                                               std::optional<QString> errorPrefix) {
    if (!self) {
        co_return false;
    }
    // The scheduler and the view are read through self before the wait; afterwards self may be
    // null and has to be checked again.
    auto loading =
        widgets::withDocumentLoading(*self->_services.scheduler, self->_view, std::move(operation));
    const QString status = co_await std::move(loading);
    // With the prefix "Open failed" and a status translated as "No such file", the message is
    // "Open failed: No such file"; without a prefix it is "No such file". The result is false even
    // when no screen is left to show it.
    if (!status.isEmpty()) {
        if (self) {
            const QString shown = l10n::AppStrings::current().nativeStatus(status);
            self->showError(errorPrefix ? *errorPrefix + QStringLiteral(": ") + shown : shown);
        }
        co_return false;
    }
    // The operation has succeeded by now, but with the screen gone nothing is reloaded and the
    // answer is still false.
    if (!self) {
        co_return false;
    }
    auto reload = self->reloadAfterReplacement();
    co_return co_await std::move(reload);
}

QCoro::Task<bool> ProjectFlows::reloadAfterReplacement() {
    const QPointer<ProjectFlows> self(this);
    // Taken before the first wait, because _services goes with this object while the list itself
    // lives on.
    RecentProjectList* recent = _services.recentProjects;
    // The service must hold a function: calling an empty std::function throws.
    auto refresh = _services.refreshWorkspace();
    co_await std::move(refresh);
    if (!self) {
        co_return false;
    }
    // Nothing of this object is touched after this wait, so self needs no further check.
    auto load = recent->load();
    co_await std::move(load);
    co_return true;
}

QCoro::Task<QString> ProjectFlows::openProjectFile(QString path, ProjectOpenSource source) {
    const QPointer<ProjectFlows> self(this);
    // What lives at the root goes on when the screen has gone; only the screen is checked.
    platform::ProjectFileAccess* access = _services.fileAccess;
    ProjectDocument* document = _services.document;
    RecentProjectList* recent = _services.recentProjects;
    QString file = path;
    QString status;
    std::exception_ptr failure;
    try {
        // Only a recent entry has its stored access restored, and the answer may be a different
        // path from the one asked for. From here on `file` is what gets opened, while `path` stays
        // the name of the list entry.
        if (source == ProjectOpenSource::recent) {
            auto restore = access->restore(path);
            file = co_await std::move(restore);
        }
        // Access is remembered before opening. If this throws, the project is not opened; if
        // opening fails afterwards, the access has been remembered all the same.
        auto remember = access->remember(file);
        co_await std::move(remember);
        auto open = document->openProject(file);
        status = co_await std::move(open);
    } catch (...) {
        failure = std::current_exception();
    }
    // Host errors become a status, so that replaceProject() shows them the same way as the
    // engine's own texts. Other exceptions leave the coroutine unchanged.
    if (failure) {
        if (isHostError(failure)) {
            co_return kFileAccessFailedStatus;
        }
        std::rethrow_exception(failure);
    }
    // A recent entry "/old/plan" restored as "/new/plan" loses "/old/plan" here, but only once the
    // project has opened; after a failed open the entry stays.
    if (status.isEmpty() && file != path) {
        // The remembered file moved: its old entry goes from the list.
        std::exception_ptr removeFailure;
        try {
            auto remove = recent->remove(path);
            co_await std::move(remove);
        } catch (...) {
            removeFailure = std::current_exception();
        }
        // The project is open by now, so a failed removal is shown without changing the returned
        // status.
        if (removeFailure && self) {
            self->_showRecentError(removeFailure);
        }
    }
    co_return status;
}

// Ends in one of three ways: true when access is remembered, false with a message for a host
// error, or the exception itself for anything else.
QCoro::Task<bool> ProjectFlows::rememberProjectFile(QString path) {
    const QPointer<ProjectFlows> self(this);
    std::exception_ptr failure;
    try {
        auto remember = _services.fileAccess->remember(std::move(path));
        co_await std::move(remember);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        co_return true;
    }
    if (!isHostError(failure)) {
        std::rethrow_exception(failure);
    }
    if (self) {
        self->showError(l10n::AppStrings::current().projectFileAccessFailed());
    }
    co_return false;
}

// Runs after the file has been written. False therefore means that access was not remembered, and
// the recent list is then not reloaded.
QCoro::Task<bool> ProjectFlows::_finishSave(QString path) {
    const QPointer<ProjectFlows> self(this);
    RecentProjectList* recent = _services.recentProjects;
    auto remember = rememberProjectFile(path);
    const bool remembered = co_await std::move(remember);
    if (!remembered) {
        co_return false;
    }
    // With the screen gone the reload is skipped, but the save still counts as done.
    if (self) {
        auto reload = recent->reloadAfterSave(path);
        co_await std::move(reload);
    }
    co_return true;
}

// An empty status means success, and a refused write takes the same path to the message as a
// failed save. The function is called before this returns or not at all, so callers may capture
// locals by reference.
bool ProjectFlows::_saveIfWritable(const QString& path, const std::function<QString()>& save) {
    const l10n::AppStrings strings = l10n::AppStrings::current();
    // Checked first: the engine replaces the file whole, which a read-only file does not stop.
    const QString status = _services.mayWrite(path) ? save() : strings.projectFileReadOnly();
    if (status.isEmpty()) {
        return true;
    }
    _showSaveFailure(status);
    return false;
}

QCoro::Task<bool> ProjectFlows::saveProject() {
    ProjectDocument* document = _services.document;
    document->noteProjectChanged();
    if (document->projectPath().isEmpty()) {
        auto saveAs = saveProjectAs();
        co_return co_await std::move(saveAs);
    }
    const QString path = document->projectPath();
    if (!_saveIfWritable(path, [document] { return document->saveProject(); })) {
        co_return false;
    }
    auto finish = _finishSave(path);
    co_return co_await std::move(finish);
}

QCoro::Task<bool> ProjectFlows::saveProjectAs() {
    const QPointer<ProjectFlows> self(this);
    const l10n::AppStrings strings = l10n::AppStrings::current();
    QString suggested =
        safeFileName(_services.document->projectName(), strings.untitled()) + kProjectExtension;
    // The dialog starts in the folder of the project's file, when it has one.
    if (const QString path = _services.document->projectPath(); !path.isEmpty()) {
        // For a project stored at "/work/old" and a suggested name "plan", the dialog is given
        // "/work/plan".
        suggested = QFileInfo(path).dir().filePath(suggested);
    }
    auto choose = _services.fileDialogs->chooseSavePath(_view, suggested);
    const std::optional<QString> chosen = co_await std::move(choose);
    // Checked before _view and _services are used again, since both belong to this object and the
    // dialog may outlast the screen.
    if (!chosen || !self) {
        co_return false;
    }
    const ProjectSavePath target = projectSavePath(*chosen);
    // If the operator types "plan" and the extension is added here, the dialog has only checked
    // "plan". An existing file under the completed name would be replaced unasked without this
    // question. A name typed in full was confirmed by the dialog and is not asked about twice.
    if (target.extensionAppended && QFileInfo::exists(target.path)) {
        auto confirm = confirmReplaceFile(_view, target.path);
        const bool replace = co_await std::move(confirm);
        // Declining ends the whole save; the file dialog does not open again.
        if (!replace || !self) {
            co_return false;
        }
    }
    ProjectDocument* document = _services.document;
    if (!_saveIfWritable(target.path, [&] { return document->saveProjectAs(target.path); })) {
        co_return false;
    }
    auto finish = _finishSave(target.path);
    co_return co_await std::move(finish);
}

QCoro::Task<DirtyDocumentChoice> ProjectFlows::chooseDirtyDocument() {
    // The namespace is needed to reach the free function: inside the class the bare name finds
    // this method, which takes no argument.
    auto choose = projects::chooseDirtyDocument(_view);
    co_return co_await std::move(choose);
}

QCoro::Task<void> ProjectFlows::newProject() {
    // Control-started replacements go through _flow, which holds the collaborators set up in the
    // constructor. Calling replaceProject() directly would bypass it.
    auto replace = _flow->newProject();
    co_await std::move(replace);
}

QCoro::Task<void> ProjectFlows::pickAndOpenProject() {
    const QPointer<ProjectFlows> self(this);
    auto choose = _services.fileDialogs->chooseProjectToOpen(_view);
    const std::optional<QString> chosen = co_await std::move(choose);
    // _flow is owned by this object, so it may only be used once self is known to be alive.
    if (!chosen || !self) {
        co_return;
    }
    auto open = _flow->openPickedProject(*chosen);
    co_await std::move(open);
}

QCoro::Task<void> ProjectFlows::openFromHome(std::optional<QString> path) {
    if (!path) {
        auto pick = pickAndOpenProject();
        co_await std::move(pick);
    } else {
        auto open = openRecentProject(*path);
        co_await std::move(open);
    }
}

QCoro::Task<void> ProjectFlows::openPickedProject(QString path) {
    auto open = _flow->openPickedProject(std::move(path));
    co_await std::move(open);
}

QCoro::Task<void> ProjectFlows::openRecentProject(QString path) {
    auto open = _flow->openRecentProject(std::move(path));
    co_await std::move(open);
}

QCoro::Task<void> ProjectFlows::removeRecentProject(QString path, bool deleteFile) {
    const QPointer<ProjectFlows> self(this);
    core::Scheduler* scheduler = _services.scheduler;
    platform::ProjectFileAccess* access = _services.fileAccess;
    RecentProjectList* recent = _services.recentProjects;
    // Copied, not referenced, because _services may be gone by the time the restored path arrives.
    const FileRemover removeFile = _services.removeFile;
    std::exception_ptr failure;
    try {
        if (deleteFile) {
            // The file may have moved, so the restored path is the one deleted, while the list
            // entry is still removed under its original path.
            auto restore = access->restore(path);
            const QString resolved = co_await std::move(restore);
            auto remove = deleteProjectFile(*scheduler, resolved, removeFile);
            co_await std::move(remove);
        }
        // The deletion goes ahead without the screen, but the entry is removed only while the
        // screen is there. If deleting throws, this step is skipped and the entry stays.
        if (self) {
            auto remove = recent->remove(path);
            co_await std::move(remove);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        self->_showRecentError(failure);
    }
}

QCoro::Task<void> ProjectFlows::showProjectInFolder(QString path) {
    const QPointer<ProjectFlows> self(this);
    FileManager* fileManager = _services.fileManager;
    std::exception_ptr failure;
    try {
        // The folder shown is that of the restored path, which may differ from the entry's. The
        // file manager was fetched before this wait, so revealing works even after the screen has
        // gone.
        auto restore = _services.fileAccess->restore(std::move(path));
        const QString resolved = co_await std::move(restore);
        auto reveal = revealInFolder(*fileManager, resolved);
        co_await std::move(reveal);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        self->_showRecentError(failure);
    }
}

QCoro::Task<void> ProjectFlows::clearRecentProjects() {
    const QPointer<ProjectFlows> self(this);
    std::exception_ptr failure;
    try {
        auto clear = _services.recentProjects->clear();
        co_await std::move(clear);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && self) {
        self->_showRecentError(failure);
    }
}

}  // namespace vesk::projects
