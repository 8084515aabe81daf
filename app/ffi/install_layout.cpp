// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "ffi/install_layout.h"

#include <QDir>
#include <QFileInfo>

namespace vesk::ffi {

namespace {

// Finds the engine library and the resource folder from the executable's folder alone. Fixed
// relative paths are turned into ordered candidate lists, and the two search functions walk those
// lists and return the first match on disk, so an earlier path wins over a later one.
QStringList under(const QString& executableFolder, std::initializer_list<const char*> paths) {
    const QDir folder(executableFolder);
    QStringList candidates;
    for (const char* path : paths) {
        // Resolves the dots in the text only, without touching the disk: /opt/x/bin with
        // ../lib/a.so gives /opt/x/lib/a.so.
        candidates.append(QDir::cleanPath(folder.filePath(QString::fromLatin1(path))));
    }
    return candidates;
}

}  // namespace

QStringList engineLibraryCandidates(const QString& executableFolder) {
    return under(executableFolder,
                 {"../lib/libvesk_rip_ffi.so", "../lib/vesk-studio/libvesk_rip_ffi.so"});
}

QStringList resourceRootCandidates(const QString& executableFolder) {
    return under(executableFolder,
                 {"config", "../config", "../Resources/config", "../share/vesk-studio/config"});
}

QString firstEngineLibrary(const QString& executableFolder) {
    for (const QString& candidate : engineLibraryCandidates(executableFolder)) {
        // A folder of that name does not count, but a link to a file does.
        if (QFileInfo(candidate).isFile()) {
            return candidate;
        }
    }
    return {};
}

QString firstResourceRoot(const QString& executableFolder) {
    for (const QString& candidate : resourceRootCandidates(executableFolder)) {
        if (QFileInfo(QDir(candidate).filePath(QStringLiteral("catalog.toml"))).isFile()) {
            return candidate;
        }
    }
    return {};
}

}  // namespace vesk::ffi
