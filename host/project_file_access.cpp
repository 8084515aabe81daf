// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "host/project_file_access.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "host/file_access_system.h"
#include "host/file_bookmark.h"

namespace vesk::host {

namespace {

// How long looking through a folder for a renamed file may hold up the window: for one file,
// and for all of them when the store is restored at start.
constexpr std::chrono::milliseconds kSearchBudget{100};
constexpr std::chrono::milliseconds kRestoreSearchBudget{250};

void requireAbsolute(const QString& path) {
    if (!path.startsWith(QLatin1Char('/'))) {
        throw FileAccessError::unsupportedFile();
    }
}

}  // namespace

// Extensions must be passed in lower case and without the dot, because validateFile compares them
// with a lower-cased suffix. load turns a FileAccessError into the load error, so a damaged store
// still gives a usable object.
ProjectFileAccess::ProjectFileAccess(QString storePath, const QStringList& allowedExtensions,
                                     std::optional<int> entryLimit, bool readOnly,
                                     FileAccessSystem& system)
    : _storePath(std::move(storePath))
    , _allowedExtensions(allowedExtensions.cbegin(), allowedExtensions.cend())
    , _entryLimit(entryLimit)
    , _readOnly(readOnly)
    , _system(system) {
    load();
}

// close calls into the FileAccessSystem, which is held by reference and so must outlive this
// object.
ProjectFileAccess::~ProjectFileAccess() {
    close();
}

std::unique_ptr<ProjectFileAccess> ProjectFileAccess::projectFiles(const QString& storePath,
                                                                   FileAccessSystem& system) {
    // Opening needs no more than reading; whether a project may be written is the save's to find.
    return std::make_unique<ProjectFileAccess>(storePath, QStringList{QStringLiteral("veskstudio")},
                                               32, true, system);
}

std::unique_ptr<ProjectFileAccess> ProjectFileAccess::iccProfiles(const QString& storePath,
                                                                  FileAccessSystem& system) {
    return std::make_unique<ProjectFileAccess>(
        storePath, QStringList{QStringLiteral("icc"), QStringLiteral("icm")}, std::nullopt, true,
        system);
}

// A store that does not exist yet is an empty one, not an error; the first remember writes it.
void ProjectFileAccess::load() {
    QFile file(_storePath);
    if (!file.exists()) {
        return;
    }
    try {
        if (!file.open(QIODevice::ReadOnly)) {
            throw FileAccessError(
                FileAccessError::Kind::System,
                QStringLiteral("Could not read \"%1\": %2").arg(_storePath, file.errorString()));
        }
        // One byte past the cap tells a store that is too large from one that fits exactly.
        const QByteArray bytes = file.read(kMaxStoreBytes + 1);
        _entries = decodeRememberedFiles(bytes);
    } catch (const FileAccessError& error) {
        _entries.clear();
        _loadError = error;
    }
}

QStringList ProjectFileAccess::restoreRememberedAccess() {
    if (_loadError) {
        return {_storePath};
    }
    QStringList failed;
    // A store read from disk may hold more than the limit. With 40 entries and a limit of 32, the
    // first 32 are acquired and the other 8 stay in the list until the next remember cuts it.
    const qsizetype count =
        _entryLimit ? qMin<qsizetype>(_entries.size(), *_entryLimit) : _entries.size();
    // A copy: acquiring may renew a bookmark and so replace the entries.
    const QList<Entry> entries = _entries.first(count);
    // One deadline for the whole loop, not one for each file: if the first search takes 200 ms,
    // the remaining entries share the last 50 ms.
    const auto deadline = std::chrono::steady_clock::now() + kRestoreSearchBudget;
    for (const Entry& entry : entries) {
        try {
            acquire(entry.path, false, deadline);
        } catch (const FileAccessError&) {
            failed.append(entry.path);
        }
    }
    return failed;
}

// Checks the file and makes its bookmark before touching any state, then writes the store, then
// acquires. If that last step throws, the file is remembered all the same.
void ProjectFileAccess::remember(const QString& path) {
    requireAbsolute(path);
    validateFile(path);
    const QByteArray bookmark = FileBookmark::of(path).toBytes();

    // Moves the file to the front without a duplicate: remembering C in a store of A, B, C gives
    // C, A, B, with a new bookmark for C.
    QList<Entry> updated{{path, bookmark}};
    for (const Entry& entry : std::as_const(_entries)) {
        if (entry.path != path) {
            updated.append(entry);
        }
    }
    if (_entryLimit && updated.size() > *_entryLimit) {
        updated.resize(*_entryLimit);
    }

    // The copy has to come before persist, which writes to the same path. The UUID gives each copy
    // its own name.
    if (_loadError) {
        const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
        _system.copyFile(_storePath,
                         _storePath + QStringLiteral(".corrupt-") + uuid + QStringLiteral(".bak"));
    }
    persist(updated);
    // Cleared only once the new store is written, and before acquire, which would otherwise throw
    // this very error.
    _loadError.reset();

    // Refreshing skips the path already in use, so the bookmark just made is the one resolved.
    acquire(path, true);

    // The limit may have pushed out a file that is still in use, so access ends for each active
    // path without an entry.
    for (auto it = _active.begin(); it != _active.end();) {
        const bool stillRemembered = std::any_of(
            _entries.cbegin(), _entries.cend(), [&](const Entry& e) { return e.path == it.key(); });
        if (stillRemembered) {
            ++it;
        } else {
            _system.stopAccess(it.value());
            it = _active.erase(it);
        }
    }
}

QString ProjectFileAccess::acquire(const QString& path, bool refresh) {
    return acquire(path, refresh, std::chrono::steady_clock::now() + kSearchBudget);
}

// The given path is a key: it selects the entry, whose bookmark then yields the path that is
// really used. Only that second path is handed to the system and returned.
QString ProjectFileAccess::acquire(const QString& path, bool refresh,
                                   std::chrono::steady_clock::time_point searchDeadline) {
    if (_loadError) {
        throw *_loadError;
    }
    requireAbsolute(path);
    if (!refresh) {
        // A path in use is reused without resolving the bookmark, but only while its file exists;
        // after a rename the search runs again.
        const auto active = _active.constFind(path);
        if (active != _active.cend() && QFileInfo::exists(active.value())) {
            return active.value();
        }
    }
    const auto entry = std::find_if(_entries.cbegin(), _entries.cend(),
                                    [&](const Entry& e) { return e.path == path; });
    // A path that was never remembered comes back unchecked, and no access is started or recorded
    // for it.
    if (entry == _entries.cend()) {
        return path;
    }

    const ResolvedBookmark resolved = resolveBookmark(entry->bookmark, searchDeadline);
    if (!_system.startAccess(resolved.path, _readOnly)) {
        throw FileAccessError(FileAccessError::Kind::NoPermission,
                              QStringLiteral("The file \"%1\" could not be opened because you "
                                             "do not have permission to use it.")
                                  .arg(QFileInfo(resolved.path).fileName()));
    }
    // Access has started but is not yet in _active, so close would not end it; any failure up to
    // the insert must stop it here.
    try {
        validateFile(resolved.path);
        if (resolved.stale) {
            // Only the bookmark is renewed; the entry keeps its path, since callers look it up by
            // that. persist replaces _entries, so the iterator must not be used after it.
            QList<Entry> renewed = _entries;
            renewed[std::distance(_entries.cbegin(), entry)].bookmark =
                FileBookmark::of(resolved.path).toBytes();
            persist(renewed);
        }
    } catch (...) {
        _system.stopAccess(resolved.path);
        throw;
    }

    // Every start is paired with one stop, also when the same file is acquired again.
    const auto previous = _active.constFind(path);
    // The old access ends only after the new one has succeeded, so a failed refresh leaves the
    // file usable as before.
    if (previous != _active.cend()) {
        _system.stopAccess(previous.value());
    }
    _active.insert(path, resolved.path);
    return resolved.path;
}

// Clearing the map keeps a second call, such as the destructor's, from stopping the same access
// twice.
void ProjectFileAccess::close() {
    for (const QString& inUse : std::as_const(_active)) {
        _system.stopAccess(inUse);
    }
    _active.clear();
}

void ProjectFileAccess::validateFile(const QString& path) const {
    requireAbsolute(path);
    // Only the part after the last dot counts, in any case: "Print.ICC" gives "icc".
    if (!_allowedExtensions.contains(QFileInfo(path).suffix().toLower())) {
        throw FileAccessError::unsupportedFile();
    }
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes, while a folder with a
    // fitting name is refused below.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        // A missing file, or a parent that is not a folder, counts as unsupported; other failures,
        // such as a denied folder, are reported as system errors.
        if (errno == ENOENT || errno == ENOTDIR) {
            throw FileAccessError::unsupportedFile();
        }
        throw systemError(QStringLiteral("Could not examine"), path, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        throw FileAccessError::unsupportedFile();
    }
}

// Encoding comes first, so a list that is too large fails before the disk is touched. _entries
// changes only after the write, which keeps memory and file in step.
void ProjectFileAccess::persist(const QList<Entry>& entries) {
    const QByteArray bytes = encodeRememberedFiles(entries);
    const QString folder = QFileInfo(_storePath).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw FileAccessError(FileAccessError::Kind::System,
                              QStringLiteral("Could not create the folder \"%1\".").arg(folder));
    }
    _system.writeAtomically(_storePath, bytes);
    _entries = entries;
}

}  // namespace vesk::host
