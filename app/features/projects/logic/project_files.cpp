// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/projects/logic/project_files.h"

#include <cerrno>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "core/scheduler.h"
#include "features/projects/logic/file_system_error.h"

namespace vesk::projects {

namespace {
// Three attempts have two pauses between them, so a removal that keeps failing waits about one
// second in all.
constexpr int kRemoveAttempts = 3;
constexpr core::Duration kRemoveRetryDelay{500};
}  // namespace

bool hasProjectExtension(const QString& path) {
    return path.endsWith(kProjectExtension, Qt::CaseInsensitive);
}

QString safeFileName(const QString& name, const QString& untitled) {
    QString safe = name;
    for (QChar& c : safe) {
        if (QStringView(u"<>:\"/\\|?*").contains(c)) {
            c = QLatin1Char('_');
        }
    }
    safe = safe.trimmed();
    return safe.isEmpty() ? untitled : safe;
}

// "job.VESKSTUDIO" stays as chosen, while "job.v2" becomes "job.v2.veskstudio" with the flag set.
ProjectSavePath projectSavePath(const QString& chosen) {
    if (hasProjectExtension(chosen)) {
        return {chosen, false};
    }
    return {chosen + kProjectExtension, true};
}

// Throws the one error type that deleteProjectFile() retries.
FileRemover standardFileRemover() {
    return [](const QString& path) {
        QFile file(path);
        if (!file.remove()) {
            throw FileSystemError(QStringLiteral("Cannot delete the file: ") + file.errorString(),
                                  path);
        }
    };
}

WritePermission standardWritePermission() {
    return [](const QString& path) {
        if (::access(QFile::encodeName(path).constData(), W_OK) == 0) {
            return true;
        }
        // Only a refusal: a missing file or folder is the save's own failure to report.
        return errno != EACCES && errno != EPERM && errno != EROFS;
    };
}

QCoro::Task<void> deleteProjectFile(core::Scheduler& scheduler, QString path, FileRemover remove) {
    const QFileInfo info(path);
    // exists() follows links and is false for one whose target is gone. The link test sends such a
    // link to the refusal below instead of passing it off as nothing there.
    if (!info.exists() && !info.isSymLink()) {
        co_return;
    }
    // isFile() follows links too, so a link to a regular file needs its own test. This refusal is
    // thrown outside the loop and is not retried.
    if (info.isSymLink() || !info.isFile() || !hasProjectExtension(info.fileName())) {
        throw FileSystemError(QStringLiteral("Not a project file, left in place"), path);
    }
    for (int attempt = 1;; ++attempt) {
        try {
            remove(path);
            co_return;
        } catch (const FileSystemError&) {
            if (attempt == kRemoveAttempts) {
                throw;
            }
        }
        // The pause stands outside the handler because co_await is not allowed inside a catch
        // block.
        co_await scheduler.sleep(kRemoveRetryDelay);
    }
}

}  // namespace vesk::projects
