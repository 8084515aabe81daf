// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

namespace vesk::host {

// Our own durable reference to a file: where it was and which file it was (device and inode),
// so it still finds the file after a rename within its folder.
struct FileBookmark {
    QString path;
    quint64 device = 0;
    quint64 inode = 0;

    // Throws FileAccessError when the file cannot be examined.
    static FileBookmark of(const QString& path);

    QByteArray toBytes() const;
    static std::optional<FileBookmark> fromBytes(const QByteArray& bytes);
};

struct ResolvedBookmark {
    QString path;
    // The file is no longer where, or no longer what, the bookmark recorded: write a new one.
    bool stale = false;
};

// Finds the bookmarked file: at its recorded path when that is still the same file, else the
// same file under another name in the recorded folder, else whatever file now has the recorded
// path (an atomic save replaces the file). Throws FileAccessError when none is found or the
// bytes are not a bookmark.
ResolvedBookmark resolveBookmark(const QByteArray& bytes);

}  // namespace vesk::host
