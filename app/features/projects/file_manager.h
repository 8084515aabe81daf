// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QCoroTask>
#include <QString>

namespace vesk::projects {

// The desktop's file manager. Each operation throws when the desktop could not do it.
class FileManager {
public:
    virtual ~FileManager() = default;

    // A window of the file's folder with the file selected.
    virtual QCoro::Task<void> showFile(QString path) = 0;
    virtual QCoro::Task<void> openFolder(QString path) = 0;
};

// The freedesktop file-manager interface on the session bus (ShowItems), else the folder opened
// as a URL by the desktop's default handler. Paths only ever travel as arguments, never
// through a shell.
class DesktopFileManager final : public FileManager {
public:
    QCoro::Task<void> showFile(QString path) override;
    QCoro::Task<void> openFolder(QString path) override;
};

// Shows the file in its folder when it exists, else opens the folder it would be in.
QCoro::Task<void> revealInFolder(FileManager& fileManager, QString path);

}  // namespace vesk::projects
