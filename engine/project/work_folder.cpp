// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "project/work_folder.h"

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

#include "base/engine_error.h"
#include "base/uuid.h"
#include "imaging/artwork_format.h"

namespace vesk::engine {

namespace {

std::filesystem::path lockOf(const std::filesystem::path& folder) {
    return folder.string() + ".lock";
}

// The lock of a session's folder, held until the descriptor is closed; -1 when another session
// holds it or it cannot be opened.
int takeLock(const std::filesystem::path& lock, bool create) {
    const int fd =
        ::open(lock.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Folders of sessions that ended without removing theirs (a crash, a kill): nobody holds their
// lock. A session takes its lock before it makes its folder, so a folder without one is of no
// live session either.
void removeEnded(const std::filesystem::path& work) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(work, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path folder = it->path();
        std::error_code ignored;
        if (!isUuid(folder.filename().string()) ||
            std::filesystem::symlink_status(folder, ignored).type() !=
                std::filesystem::file_type::directory) {
            continue;
        }
        const std::filesystem::path lock = lockOf(folder);
        int fd = -1;
        if (std::filesystem::exists(std::filesystem::symlink_status(lock, ignored))) {
            fd = takeLock(lock, false);
            if (fd < 0) {
                continue;
            }
        }
        std::filesystem::remove_all(folder, ignored);
        if (fd >= 0) {
            std::filesystem::remove(lock, ignored);
            ::close(fd);
        }
    }
}

}  // namespace

WorkFolder::WorkFolder(const std::filesystem::path& cacheRoot)
    : _path(cacheRoot / "work" / newUuid()) {
    removeEnded(_path.parent_path());
}

WorkFolder::~WorkFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
    if (_lock >= 0) {
        std::filesystem::remove(lockOf(_path), ignored);
        ::close(_lock);
    }
}

void WorkFolder::ensureCreated() {
    const std::lock_guard lock(_creating);
    std::error_code error;
    if (_lock < 0) {
        std::filesystem::create_directories(_path.parent_path(), error);
        _lock = error ? -1 : takeLock(lockOf(_path), true);
    }
    if (_lock >= 0) {
        std::filesystem::create_directories(_path / "thumbnails", error);
    }
    if (_lock < 0 || error) {
        throw EngineError("The working folder could not be created: " + _path.string());
    }
}

std::filesystem::path WorkFolder::newArtworkPath(std::string_view format) {
    ensureCreated();
    return _path / (newUuid() + "." + std::string(artworkExtension(format)));
}

std::filesystem::path WorkFolder::thumbnailPath(const std::filesystem::path& artworkFile,
                                                int revision) {
    ensureCreated();
    return _path / "thumbnails" /
           (artworkFile.stem().string() + "-" + std::to_string(revision) + ".png");
}

std::string_view artworkExtension(std::string_view format) {
    const imaging::ArtworkFormat* known = imaging::artworkFormat(format);
    return known == nullptr ? format : known->extension;
}

}  // namespace vesk::engine
