// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QCoroTask>
#include <QString>

namespace vesk::projects {

// What the project flows use of the open project; the application state provides it. Texts
// answered are the engine's: "" is success.
class ProjectDocument {
public:
    virtual ~ProjectDocument() = default;

    // Re-reads the project's state, so the dirty flag and path are current.
    virtual void noteProjectChanged() = 0;
    virtual bool projectDirty() const = 0;
    // "" for a project never saved.
    virtual QString projectPath() const = 0;
    // "" while the project has no name of its own yet (shown as "Untitled" in the current
    // language).
    virtual QString projectName() const = 0;
    // "" when the open project has no recovery package.
    virtual QString currentProjectRecoveryPath() const = 0;
    // "" does nothing.
    virtual void discardRecoveryPath(const QString& recoveryPath) = 0;
    // The open project's recovery package.
    virtual void discardOpenProjectRecovery() = 0;

    virtual QString newProject() = 0;
    virtual QCoro::Task<QString> openProject(QString path) = 0;
    virtual QString saveProject() = 0;
    virtual QString saveProjectAs(const QString& path) = 0;
};

// What the project flows use of Home's recent-project list. Each completes once the list has
// been read again; remove and clear fail, without reading, when the engine refuses.
class RecentProjectList {
public:
    virtual ~RecentProjectList() = default;

    virtual QCoro::Task<void> load() = 0;
    virtual QCoro::Task<void> remove(QString path) = 0;
    virtual QCoro::Task<void> clear() = 0;
    // Also drops the saved project's former thumbnails from the image cache.
    virtual QCoro::Task<void> reloadAfterSave(QString path) = 0;
};

}  // namespace vesk::projects
