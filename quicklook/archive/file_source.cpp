// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "quicklook/archive/file_source.h"

#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "quicklook/archive/project_preview_archive_error.h"

namespace vesk::quicklook {

namespace {

[[noreturn]] void throwErrno() {
    throw std::system_error(errno, std::system_category());
}

}  // namespace

FileSource::FileSource(const std::filesystem::path& path) {
    // Non-blocking so that opening a FIFO or a device returns at once; refused right after.
    _fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (_fd < 0) {
        throwErrno();
    }
    struct stat status {};
    if (::fstat(_fd, &status) != 0) {
        const int error = errno;
        ::close(_fd);
        throw std::system_error(error, std::system_category());
    }
    if (!S_ISREG(status.st_mode)) {
        ::close(_fd);
        throw std::system_error(ProjectPreviewArchiveError::invalidArchive);
    }
}

FileSource::~FileSource() {
    // Nothing useful can be done about a failed close of a file only read from.
    ::close(_fd);
}

std::uint64_t FileSource::length() {
    const off_t end = ::lseek(_fd, 0, SEEK_END);
    if (end < 0) {
        throwErrno();
    }
    return static_cast<std::uint64_t>(end);
}

std::size_t FileSource::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return 0;
    }
    for (;;) {
        const ssize_t count =
            ::pread(_fd, buffer.data(), buffer.size(), static_cast<off_t>(offset));
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        if (errno != EINTR) {
            throwErrno();
        }
    }
}

}  // namespace vesk::quicklook
