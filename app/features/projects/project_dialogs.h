// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QCoroTask>
#include <QString>

#include "features/projects/logic/project_flow_types.h"

class QWidget;

namespace vesk::projects {

// "Unsaved project": Cancel, Discard or Save. A dialog closed without an answer is Cancel.
QCoro::Task<DirtyDocumentChoice> chooseDirtyDocument(QWidget* parent);

// Whether the existing file at `path` may be replaced; false when the dialog is closed.
QCoro::Task<bool> confirmReplaceFile(QWidget* parent, QString path);

// The file dialogs of the project flows, both filtered to project files. None when the
// operator cancels.
class ProjectFileDialogs {
public:
    virtual ~ProjectFileDialogs() = default;

    virtual QCoro::Task<std::optional<QString>> chooseProjectToOpen(QWidget* parent) = 0;
    // The dialog confirms replacing a file the operator picked or named in full; the caller
    // still has to ask about a name it completes with the extension itself.
    virtual QCoro::Task<std::optional<QString>> chooseSavePath(QWidget* parent,
                                                               QString suggestedFileName) = 0;
};

// Qt's file dialogs, opened window-modal without a nested event loop.
class StandardProjectFileDialogs final : public ProjectFileDialogs {
public:
    QCoro::Task<std::optional<QString>> chooseProjectToOpen(QWidget* parent) override;
    QCoro::Task<std::optional<QString>> chooseSavePath(QWidget* parent,
                                                       QString suggestedFileName) override;
};

}  // namespace vesk::projects
