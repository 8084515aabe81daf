// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "host/file_access_system.h"

#include <unistd.h>

#include <QFile>
#include <QSaveFile>

#include "core/save_file.h"
#include "host/file_access_error.h"

namespace vesk::host {

// Carries out the stores' file operations on the real file system, reporting a refused access as
// false and a failed write or copy as a FileAccessError of kind System.
bool FileAccessSystem::startAccess(const QString& path, bool readOnly) {
    return ::access(QFile::encodeName(path).constData(), readOnly ? R_OK : R_OK | W_OK) == 0;
}

void FileAccessSystem::stopAccess(const QString& path) {
    Q_UNUSED(path);
}

void FileAccessSystem::writeAtomically(const QString& path, const QByteArray& bytes) {
    // QSaveFile writes to a temporary file until it is committed, so throwing from here leaves the
    // old file at the path in place.
    QSaveFile file(path);
    // What the user has opened is nobody else's business.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        !core::commitWhole(file, bytes)) {
        throw FileAccessError(
            FileAccessError::Kind::System,
            QStringLiteral("Could not write \"%1\": %2").arg(path, file.errorString()));
    }
}

void FileAccessSystem::copyFile(const QString& from, const QString& to) {
    QFile source(from);
    // QFile::copy does not overwrite, so an existing file at the destination also ends in the
    // throw.
    if (!source.copy(to)) {
        throw FileAccessError(FileAccessError::Kind::System,
                              QStringLiteral("Could not copy \"%1\" to \"%2\": %3")
                                  .arg(from, to, source.errorString()));
    }
}

FileAccessSystem& FileAccessSystem::standard() {
    static FileAccessSystem system;
    return system;
}

}  // namespace vesk::host
