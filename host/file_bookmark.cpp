// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "host/file_bookmark.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include "host/file_access_error.h"

namespace vesk::host {

namespace {

constexpr char kMagic[4] = {'V', 'S', 'B', '1'};
constexpr qsizetype kHeaderSize = sizeof kMagic + 2 * sizeof(quint64);
// A folder with more entries than this is not searched through for a renamed file.
constexpr int kMaxFolderEntries = 20000;

template <typename T>
void appendLittle(QByteArray& out, T value) {
    const T little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&little), sizeof little);
}

template <typename T>
T readLittle(const char* at) {
    T little;
    std::memcpy(&little, at, sizeof little);
    return qFromLittleEndian(little);
}

bool sameFile(const struct stat& st, const FileBookmark& bookmark) {
    return static_cast<quint64>(st.st_dev) == bookmark.device &&
           static_cast<quint64>(st.st_ino) == bookmark.inode;
}

std::optional<QString> findInFolder(const FileBookmark& bookmark) {
    const QString folder = QFileInfo(bookmark.path).absolutePath();
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(QFile::encodeName(folder).constData()),
                                                  &::closedir);
    if (!dir) {
        return std::nullopt;
    }
    // Compared by fstatat rather than d_ino, which overlay file systems do not keep equal.
    const int dirFd = ::dirfd(dir.get());
    int seen = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (++seen > kMaxFolderEntries) {
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) {
            continue;
        }
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, 0) == 0 && sameFile(st, bookmark)) {
            return folder + QLatin1Char('/') + QFile::decodeName(entry->d_name);
        }
    }
    return std::nullopt;
}

}  // namespace

FileBookmark FileBookmark::of(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        throw systemError(QStringLiteral("Could not examine"), path, errno);
    }
    return {path, static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)};
}

QByteArray FileBookmark::toBytes() const {
    QByteArray bytes(kMagic, sizeof kMagic);
    appendLittle(bytes, device);
    appendLittle(bytes, inode);
    bytes.append(path.toUtf8());
    return bytes;
}

std::optional<FileBookmark> FileBookmark::fromBytes(const QByteArray& bytes) {
    if (bytes.size() <= kHeaderSize || std::memcmp(bytes.constData(), kMagic, sizeof kMagic) != 0) {
        return std::nullopt;
    }
    const char* at = bytes.constData() + sizeof kMagic;
    FileBookmark bookmark;
    bookmark.device = readLittle<quint64>(at);
    bookmark.inode = readLittle<quint64>(at + sizeof(quint64));
    bookmark.path = QString::fromUtf8(bytes.mid(kHeaderSize));
    if (!bookmark.path.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    return bookmark;
}

ResolvedBookmark resolveBookmark(const QByteArray& bytes) {
    const std::optional<FileBookmark> bookmark = FileBookmark::fromBytes(bytes);
    if (!bookmark) {
        throw FileAccessError(FileAccessError::Kind::System,
                              QStringLiteral("The remembered file's bookmark is damaged."));
    }
    struct stat st {};
    const bool pathExists = ::stat(QFile::encodeName(bookmark->path).constData(), &st) == 0;
    if (pathExists && sameFile(st, *bookmark)) {
        return {bookmark->path, false};
    }
    if (std::optional<QString> moved = findInFolder(*bookmark)) {
        return {*moved, true};
    }
    if (pathExists) {
        return {bookmark->path, true};
    }
    throw FileAccessError(FileAccessError::Kind::NotFound,
                          QStringLiteral("The file \"%1\" could not be found.")
                              .arg(QFileInfo(bookmark->path).fileName()));
}

}  // namespace vesk::host
