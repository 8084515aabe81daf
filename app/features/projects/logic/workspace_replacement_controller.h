// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

#include <QCoroTask>

#include "core/observable.h"

namespace vesk::projects {

enum class WorkspaceReplacementKind { newProject, openProject, recoveryRestore };

// Tells the workspace that the open project was replaced, so it reloads what it shows. The
// generation counts the replacements.
class WorkspaceReplacementController : public core::Observable {
    Q_OBJECT

public:
    explicit WorkspaceReplacementController(QObject* parent = nullptr) : Observable(parent) {}

    int generation() const noexcept { return _generation; }

    // Awaits the action; true raises the generation and notifies, false changes nothing.
    // Errors of the action pass through.
    QCoro::Task<bool> run(WorkspaceReplacementKind kind, std::function<QCoro::Task<bool>()> action);

private:
    int _generation = 0;
};

}  // namespace vesk::projects
