// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vesk::host {

// One remembered file: the path it was remembered under (its key, also after it moved) and
// its bookmark.
struct RememberedFile {
    QString path;
    QByteArray bookmark;

    bool operator==(const RememberedFile&) const = default;
};

// Stores larger than this are neither read nor written, so nothing is saved that could not be
// read back.
inline constexpr qint64 kMaxStoreBytes = qint64(8) * 1024 * 1024;

// A binary property list whose root is an array of dictionaries with exactly the keys "path"
// (string) and "bookmark" (data). Both throw FileAccessError.
QByteArray encodeRememberedFiles(const QList<RememberedFile>& files);
QList<RememberedFile> decodeRememberedFiles(const QByteArray& bytes);

}  // namespace vesk::host
