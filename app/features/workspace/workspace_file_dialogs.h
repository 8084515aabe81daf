// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QCoroTask>
#include <QString>

class QWidget;

namespace vesk::workspace {

// The file dialogs of the workspace: artwork to import and the print file to write. None when
// the operator cancels.
class WorkspaceFileDialogs {
public:
    virtual ~WorkspaceFileDialogs() = default;

    // One existing file of a type the engine imports.
    virtual QCoro::Task<std::optional<QString>> chooseArtwork(QWidget* parent) = 0;
    // A ".prn" path to write, offering `suggestedName` unless it is empty.
    virtual QCoro::Task<std::optional<QString>> choosePrintFile(QWidget* parent, QString title,
                                                                QString suggestedName) = 0;

    // The dialogs every workspace uses unless it is given others.
    static WorkspaceFileDialogs& standard();
};

}  // namespace vesk::workspace
