// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

#include <QCoroTask>
#include <QString>

namespace vesk::core {
class Scheduler;
}

namespace vesk::projects {

inline constexpr QLatin1StringView kProjectExtension{".veskstudio"};

// Whether the name ends in ".veskstudio", in any case.
bool hasProjectExtension(const QString& path);

// A project name made fit for a file name: each of < > : " / \ | ? * becomes "_", blanks at
// both ends go, and nothing left gives `untitled`.
QString safeFileName(const QString& name, const QString& untitled);

struct ProjectSavePath {
    QString path;
    // The extension was appended to what the operator chose, so the file dialog never asked
    // about replacing a file of this name.
    bool extensionAppended = false;
};

// The chosen path with ".veskstudio" appended unless it ends so already (in any case); the
// rest keeps its own case.
ProjectSavePath projectSavePath(const QString& chosen);

// Deletes one file; throws FileSystemError when it cannot.
using FileRemover = std::function<void(const QString& path)>;
FileRemover standardFileRemover();

// False when the file system refuses this process writing the file at `path` (its permissions,
// a read-only mount); a path with no file yet is no refusal: the save reports what goes wrong.
using WritePermission = std::function<bool(const QString& path)>;
WritePermission standardWritePermission();

// Deletes the project file at `path`, if one is there: only a regular file (not a link, not a
// folder) whose name ends in ".veskstudio"; anything else there fails with FileSystemError and
// stays. A removal failing with FileSystemError is tried three times, 500 ms apart; the third
// failure, and any other error at once, ends it.
QCoro::Task<void> deleteProjectFile(core::Scheduler& scheduler, QString path,
                                    FileRemover remove = standardFileRemover());

}  // namespace vesk::projects
