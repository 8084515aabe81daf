// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <chrono>
#include <optional>

#include <QByteArray>
#include <QString>

namespace vesk::host {

// Our own durable reference to a file: where it was and which file it was. A freed inode goes to
// the next new file at once, so device and inode alone do not tell one file from the next: the
// birth time does, and where the file system keeps none, size and modification time tell most.
struct FileBookmark {
    QString path;
    quint64 device = 0;
    quint64 inode = 0;
    // Nanoseconds since the epoch; none where the file system keeps no birth time.
    std::optional<qint64> birthNs;
    // None in a bookmark of the first format, which knew no more than device and inode.
    std::optional<qint64> size;
    std::optional<qint64> modifiedNs;

    // Throws FileAccessError when the file cannot be examined.
    static FileBookmark of(const QString& path);

    QByteArray toBytes() const;
    // Reads this format and the first one.
    static std::optional<FileBookmark> fromBytes(const QByteArray& bytes);
};

struct ResolvedBookmark {
    QString path;
    // The file is no longer where, or no longer what, the bookmark recorded: write a new one.
    bool stale = false;
};

// Finds the bookmarked file: the regular file at its recorded path, whichever file that now is;
// only when nothing is there, the file of the bookmark's identity under another name in the
// recorded folder. The folder is searched until the deadline at most, and not at all for a
// first-format bookmark, whose inode may since belong to another file. Throws FileAccessError
// when the file is not found (it is gone, and no file of its identity is in the folder) or the
// bytes are not a bookmark.
ResolvedBookmark resolveBookmark(const QByteArray& bytes,
                                 std::chrono::steady_clock::time_point searchDeadline);

}  // namespace vesk::host
