// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include "features/projects/logic/project_document.h"

namespace vesk::models {
// Presents the application state as the document interface the project flows work with, so that
// they need not know AppState. The adapter keeps a reference and no data of its own; the forward
// declaration is enough for that.
class AppState;
}

namespace vesk::screens {

// The open project of the application state, as the project flows use it.
class AppStateDocument final : public projects::ProjectDocument {
public:
    explicit AppStateDocument(models::AppState& state) : _state(state) {}

    void noteProjectChanged() override;
    bool projectDirty() const override;
    QString projectPath() const override;
    QString projectName() const override;
    QString currentProjectRecoveryPath() const override;
    void discardRecoveryPath(const QString& recoveryPath) override;
    void discardOpenProjectRecovery() override;
    QString newProject() override;
    QCoro::Task<QString> openProject(QString path) override;
    QString saveProject() override;
    QString saveProjectAs(const QString& path) override;

private:
    // Not owned: the state must outlive this object, whose methods call through it.
    models::AppState& _state;
};

}  // namespace vesk::screens
