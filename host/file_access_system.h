// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QByteArray>
#include <QString>

namespace vesk::host {

// The few operations of the file system that the remembered-file stores rely on and that tests
// make fail (tests run as root, so access() never refuses them).
class FileAccessSystem {
public:
    virtual ~FileAccessSystem() = default;

    // Whether this process may use the file: read it, and for a store that is not read-only
    // also write it.
    virtual bool startAccess(const QString& path, bool readOnly);
    // Ends what startAccess began. A plain file holds nothing open, so this releases nothing;
    // the stores still pair every start with one stop.
    virtual void stopAccess(const QString& path);
    // Replaces the file with the bytes at once or not at all. Throws FileAccessError.
    virtual void writeAtomically(const QString& path, const QByteArray& bytes);
    // Throws FileAccessError.
    virtual void copyFile(const QString& from, const QString& to);

    static FileAccessSystem& standard();
};

}  // namespace vesk::host
