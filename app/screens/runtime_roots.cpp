// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "screens/runtime_roots.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "diagnostics/state_folder.h"
#include "features/projects/logic/file_system_error.h"

namespace vesk::screens {

RuntimeRoots runtimeRoots(const QString& executableFolder) {
    const QDir executable(executableFolder);
    const QStringList candidates = {
        QDir::cleanPath(executable.filePath(QStringLiteral("config"))),
        QDir::cleanPath(executable.filePath(QStringLiteral("../config"))),
        QDir::cleanPath(executable.filePath(QStringLiteral("../Resources/config"))),
    };
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isDir() &&
            QFileInfo(QDir(candidate).filePath(QStringLiteral("catalog.toml"))).isFile()) {
            return {diagnostics::cacheFolder(), candidate, diagnostics::dataFolder()};
        }
    }
    throw projects::FileSystemError(
        QStringLiteral("Vesk Studio configuration is missing or incomplete."),
        candidates.join(QStringLiteral("; ")));
}

}  // namespace vesk::screens
