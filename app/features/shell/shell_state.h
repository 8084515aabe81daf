// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

#include <QCoroTask>
#include <QString>

namespace vesk::shell {

// The four values of the application state the shell shows; it rebuilds only when they change.
struct ShellState {
    bool isInitialized = false;
    // A project named at launch still waits for the engine.
    bool loadingProject = false;
    bool projectDirty = false;
    QString projectName;

    // Project commands run only while this holds.
    bool actionsEnabled() const { return isInitialized && !loadingProject; }
    bool operator==(const ShellState&) const = default;
};

// The title bar's text: the name, "Untitled" for none, and " *" while there are unsaved changes.
QString shellTitle(const ShellState& state, const QString& untitled);

// The main screen's operations the shell starts. The shell decides when they may run.
struct ShellCommands {
    std::function<QCoro::Task<void>()> newProject;
    // The open dialog for project files.
    std::function<QCoro::Task<void>()> openProject;
    std::function<QCoro::Task<void>()> saveProject;
    std::function<QCoro::Task<void>()> saveProjectAs;
    std::function<QCoro::Task<void>()> importArtwork;
    std::function<void(int degrees)> rotatePage;
    // Asks the window to close; the close sequence decides.
    std::function<void()> exit;
    std::function<void()> settings;
    std::function<void()> about;
};

}  // namespace vesk::shell
