// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "host/file_access_error.h"
#include "host/remembered_file_plist.h"

namespace vesk::host {

class FileAccessSystem;

// A store of remembered files of one kind (projects or ICC profiles): the files the user
// opened, kept across runs as bookmarks in a binary property list, so a file that was renamed
// within its folder is still found. Access to a file is checked when it is acquired and ended
// when it falls out of the store, is acquired again or the store closes.
//
// A store file that cannot be read does not fail construction: it becomes the load error,
// every acquire fails with it, and the next successful remember keeps a copy of the broken file
// and replaces it.
class ProjectFileAccess final {
public:
    using Entry = RememberedFile;

    ProjectFileAccess(QString storePath, const QStringList& allowedExtensions,
                      std::optional<int> entryLimit, bool readOnly, FileAccessSystem& system);
    ~ProjectFileAccess();
    ProjectFileAccess(const ProjectFileAccess&) = delete;
    ProjectFileAccess& operator=(const ProjectFileAccess&) = delete;

    // Project files: ".veskstudio", the 32 most recent, acquired for reading (a project that
    // may only be read still opens).
    static std::unique_ptr<ProjectFileAccess> projectFiles(const QString& storePath,
                                                           FileAccessSystem& system);
    // ICC profiles: ".icc" and ".icm", no limit, read only.
    static std::unique_ptr<ProjectFileAccess> iccProfiles(const QString& storePath,
                                                          FileAccessSystem& system);

    // Reacquires every remembered file (up to the limit); answers the paths that failed, or
    // the store's own path alone when the store could not be read. Never throws.
    QStringList restoreRememberedAccess();
    // Remembers the file at the front of the store and acquires it. Throws FileAccessError;
    // a failure before the store is written changes nothing.
    void remember(const QString& path);
    // The path at which the remembered file can be used now; the path itself when nothing is
    // remembered for it. Throws FileAccessError.
    QString acquire(const QString& path, bool refresh);
    // Ends access to every acquired file; the store is untouched.
    void close();

    const QList<Entry>& entries() const { return _entries; }
    const std::optional<FileAccessError>& loadError() const { return _loadError; }
    // Remembered path → path in use, for every file acquired now.
    const QHash<QString, QString>& active() const { return _active; }

private:
    void load();
    QString acquire(const QString& path, bool refresh,
                    std::chrono::steady_clock::time_point searchDeadline);
    void validateFile(const QString& path) const;
    void persist(const QList<Entry>& entries);

    QString _storePath;
    QSet<QString> _allowedExtensions;
    std::optional<int> _entryLimit;
    bool _readOnly;
    FileAccessSystem& _system;
    QList<Entry> _entries;
    QHash<QString, QString> _active;
    std::optional<FileAccessError> _loadError;
};

}  // namespace vesk::host
