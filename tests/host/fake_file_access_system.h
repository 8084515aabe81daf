// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// The file system of the remembered-file stores with the failures tests need: refused access
// (tests run as root, where access() never refuses), failed writes and copies. Counts the
// accesses each file has open, so a start without its stop shows.

#include <QHash>
#include <QSet>

#include "host/file_access_error.h"
#include "host/file_access_system.h"

namespace vesk::test {

class FakeFileAccessSystem : public host::FileAccessSystem {
public:
    QSet<QString> refused;
    bool failWrites = false;
    bool failCopies = false;
    QHash<QString, int> open;
    QList<bool> readOnlyRequests;

    bool startAccess(const QString& path, bool readOnly) override {
        readOnlyRequests.append(readOnly);
        if (refused.contains(path)) {
            return false;
        }
        ++open[path];
        return true;
    }
    void stopAccess(const QString& path) override { --open[path]; }
    void writeAtomically(const QString& path, const QByteArray& bytes) override {
        if (failWrites) {
            throw host::FileAccessError(host::FileAccessError::Kind::System, "disk full");
        }
        FileAccessSystem::writeAtomically(path, bytes);
    }
    void copyFile(const QString& from, const QString& to) override {
        if (failCopies) {
            throw host::FileAccessError(host::FileAccessError::Kind::System, "cannot copy");
        }
        FileAccessSystem::copyFile(from, to);
    }

    // Files with an access open now (counts other than zero, negative ones included).
    QHash<QString, int> unbalanced() const {
        QHash<QString, int> result;
        for (auto it = open.cbegin(); it != open.cend(); ++it) {
            if (it.value() != 0) {
                result.insert(it.key(), it.value());
            }
        }
        return result;
    }
};

}  // namespace vesk::test
