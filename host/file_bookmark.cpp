// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "host/file_bookmark.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include "host/file_access_error.h"

namespace vesk::host {

namespace {

// Records which file a path stood for and finds that file again later. FileBookmark::of takes the
// identity from statx, toBytes and fromBytes carry it through a little-endian byte form, and
// resolveBookmark looks at the recorded path first and then searches the recorded folder. All
// examination of files goes through examine, while sameFile decides both whether a bookmark is
// stale and whether a folder entry is the renamed file. The field order in toBytes has to agree
// with fromBytes and with the header sizes.
constexpr char kFirstMagic[4] = {'V', 'S', 'B', '1'};
constexpr char kMagic[4] = {'V', 'S', 'B', '2'};
// The first format's header takes 4 + 8 + 8 = 20 bytes; the second adds flags, birth time, size
// and modification time, which makes 48. The path fills the rest.
constexpr qsizetype kFirstHeaderSize = 4 + 2 * sizeof(quint64);
// Device, inode, flags, birth, size, modification.
constexpr qsizetype kHeaderSize = 4 + 2 * sizeof(quint64) + sizeof(quint32) + 3 * sizeof(qint64);
constexpr quint32 kHasBirth = 1;
// A folder with more entries than this is not searched through for a renamed file.
constexpr int kMaxFolderEntries = 20000;
// The deadline is looked at only on entries 64, 128, 192 and so on, so a search can run a little
// past it.
constexpr int kEntriesPerClockLook = 64;

template <typename T>
void appendLittle(QByteArray& out, T value) {
    const T little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&little), sizeof little);
}

// Copies with memcpy because fields need not be aligned: the device starts at offset 4. Advances
// `at` past the value and checks no length, so the caller must have done that.
template <typename T>
T readLittle(const char*& at) {
    T little;
    std::memcpy(&little, at, sizeof little);
    at += sizeof little;
    return qFromLittleEndian(little);
}

qint64 nanoseconds(const statx_timestamp& time) {
    return time.tv_sec * 1'000'000'000LL + time.tv_nsec;
}

// What the file at `name` (relative to the folder `dirFd`) is; none when it cannot be examined.
std::optional<FileBookmark> examine(int dirFd, const char* name, int* failure = nullptr,
                                    bool* regular = nullptr) {
    struct statx st {};
    // Without AT_SYMLINK_NOFOLLOW a symbolic link is followed, so the result describes the file it
    // points to.
    if (::statx(dirFd, name, AT_STATX_SYNC_AS_STAT, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) {
        if (failure) {
            *failure = errno;
        }
        return std::nullopt;
    }
    if (regular) {
        *regular = S_ISREG(st.stx_mode);
    }
    FileBookmark found;
    found.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    found.inode = st.stx_ino;
    // The mask tells whether the file system supplied a birth time; without it birthNs stays empty
    // rather than holding a misleading 0.
    if ((st.stx_mask & STATX_BTIME) != 0) {
        found.birthNs = nanoseconds(st.stx_btime);
    }
    found.size = static_cast<qint64>(st.stx_size);
    found.modifiedNs = nanoseconds(st.stx_mtime);
    return found;
}

// Whether the file found is the bookmarked one, as far as the bookmark can tell.
bool sameFile(const FileBookmark& found, const FileBookmark& bookmark) {
    // Inode numbers are unique only within one device, so both have to match.
    if (found.device != bookmark.device || found.inode != bookmark.inode) {
        return false;
    }
    // With a birth time recorded, size and modification time are not compared, so a file edited in
    // place still counts as the same one. A found file without a birth time does not match, since
    // an empty optional differs from any value.
    if (bookmark.birthNs) {
        return found.birthNs == bookmark.birthNs;
    }
    if (bookmark.size) {
        return found.size == bookmark.size && found.modifiedNs == bookmark.modifiedNs;
    }
    return true;
}

// Gives none alike for a folder that cannot be opened, a search cut short and a file that is not
// there.
std::optional<QString> findInFolder(const FileBookmark& bookmark,
                                    std::chrono::steady_clock::time_point deadline) {
    const QString folder = QFileInfo(bookmark.path).absolutePath();
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(QFile::encodeName(folder).constData()),
                                                  &::closedir);
    if (!dir) {
        return std::nullopt;
    }
    // Examined one by one rather than by d_ino, which overlay file systems do not keep equal.
    const int dirFd = ::dirfd(dir.get());
    int seen = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        // Counts every entry read, "." and ".." included: the 20001st ends the search without
        // being examined.
        if (++seen > kMaxFolderEntries ||
            (seen % kEntriesPerClockLook == 0 && std::chrono::steady_clock::now() > deadline)) {
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        const std::optional<FileBookmark> found = examine(dirFd, entry->d_name);
        if (found && sameFile(*found, bookmark)) {
            return folder + QLatin1Char('/') + QFile::decodeName(entry->d_name);
        }
    }
    return std::nullopt;
}

}  // namespace

FileBookmark FileBookmark::of(const QString& path) {
    int failure = 0;
    std::optional<FileBookmark> found =
        examine(AT_FDCWD, QFile::encodeName(path).constData(), &failure);
    if (!found) {
        throw systemError(QStringLiteral("Could not examine"), path, failure);
    }
    // examine fills in only the identity, so the path is kept as the caller gave it. It should be
    // absolute, because fromBytes refuses a path without a leading slash.
    found->path = path;
    return *found;
}

QByteArray FileBookmark::toBytes() const {
    QByteArray bytes(kMagic, sizeof kMagic);
    appendLittle(bytes, device);
    appendLittle(bytes, inode);
    // The birth field is written even when there is no birth time, to keep the header's size
    // fixed; the flag tells a missing time from a recorded 0.
    appendLittle(bytes, birthNs ? kHasBirth : quint32(0));
    appendLittle(bytes, birthNs.value_or(0));
    appendLittle(bytes, size.value_or(0));
    appendLittle(bytes, modifiedNs.value_or(0));
    bytes.append(path.toUtf8());
    return bytes;
}

std::optional<FileBookmark> FileBookmark::fromBytes(const QByteArray& bytes) {
    const bool first = bytes.startsWith(QByteArrayView(kFirstMagic, sizeof kFirstMagic));
    if (!first && !bytes.startsWith(QByteArrayView(kMagic, sizeof kMagic))) {
        return std::nullopt;
    }
    const qsizetype headerSize = first ? kFirstHeaderSize : kHeaderSize;
    // Covers the unchecked reads below and also demands a path: a second-format bookmark of
    // exactly 48 bytes is refused, one of 49 goes on.
    if (bytes.size() <= headerSize) {
        return std::nullopt;
    }
    const char* at = bytes.constData() + sizeof kMagic;
    FileBookmark bookmark;
    bookmark.device = readLittle<quint64>(at);
    bookmark.inode = readLittle<quint64>(at);
    if (!first) {
        const quint32 flags = readLittle<quint32>(at);
        // Read even when the flag is clear, so that `at` moves on to the size.
        const qint64 birth = readLittle<qint64>(at);
        if ((flags & kHasBirth) != 0) {
            bookmark.birthNs = birth;
        }
        bookmark.size = readLittle<qint64>(at);
        bookmark.modifiedNs = readLittle<qint64>(at);
    }
    bookmark.path = QString::fromUtf8(bytes.mid(headerSize));
    if (!bookmark.path.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    return bookmark;
}

ResolvedBookmark resolveBookmark(const QByteArray& bytes,
                                 std::chrono::steady_clock::time_point searchDeadline) {
    const std::optional<FileBookmark> bookmark = FileBookmark::fromBytes(bytes);
    if (!bookmark) {
        throw FileAccessError(FileAccessError::Kind::System,
                              QStringLiteral("The remembered file's bookmark is damaged."));
    }
    // A first-format bookmark is renewed once its file is found, so it gains the whole identity.
    const bool firstFormat = !bookmark->size;
    // A file at the recorded path is the remembered one, also when a sync tool or a copy put a
    // new file there by rename; its identity is recorded anew.
    bool regular = false;
    const std::optional<FileBookmark> atPath =
        examine(AT_FDCWD, QFile::encodeName(bookmark->path).constData(), nullptr, &regular);
    // A folder or other non-regular file at the recorded path does not count as the remembered
    // file, and the search goes on as if nothing were there.
    if (atPath && regular) {
        return {bookmark->path, firstFormat || !sameFile(*atPath, *bookmark)};
    }
    if (!firstFormat) {
        if (std::optional<QString> moved = findInFolder(*bookmark, searchDeadline)) {
            // The identity still matches but the recorded path does not, hence stale.
            return {*moved, true};
        }
    }
    throw FileAccessError(FileAccessError::Kind::NotFound,
                          QStringLiteral("The file \"%1\" is no longer available.")
                              .arg(QFileInfo(bookmark->path).fileName()));
}

}  // namespace vesk::host
