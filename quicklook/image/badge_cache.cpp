// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "quicklook/image/badge_cache.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vesk::quicklook {

namespace {

// Badges are at most 128 px a side; anything far beyond is no entry of ours.
constexpr int maxBadgeSide = 4096;

// What an entry begins with: which icon file, as it was, the pixels were made from.
struct EntryHeader {
    // Compared along with the other fields, so a file that starts differently is no match. If the
    // meaning of the stored pixels changes, these bytes must change too, or old entries would
    // still be accepted.
    std::array<char, 8> magic{'V', 'S', 'K', 'B', 'A', 'D', 'G', '1'};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
    std::int64_t modifiedNanoseconds = 0;

    // One differing field makes the entry stale, so an icon that was replaced, resized or touched
    // is scaled again.
    bool operator==(const EntryHeader&) const = default;
};

// Both the header to be written and the one an entry is checked against come from here, so the two
// compare equal while the icon's stat is unchanged.
EntryHeader headerFor(const struct stat& icon, int width, int height) {
    EntryHeader header;
    header.width = std::uint32_t(width);
    header.height = std::uint32_t(height);
    header.device = std::uint64_t(icon.st_dev);
    header.inode = std::uint64_t(icon.st_ino);
    header.size = std::uint64_t(icon.st_size);
    header.modifiedSeconds = std::int64_t(icon.st_mtim.tv_sec);
    header.modifiedNanoseconds = std::int64_t(icon.st_mtim.tv_nsec);
    return header;
}

// Closes a descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : _fd(fd) {}
    ~Descriptor() {
        if (_fd >= 0) {
            ::close(_fd);
        }
    }
    // A copy would close the same descriptor twice, perhaps after its number had been reused.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return _fd; }
    // The close's own outcome; the descriptor is gone either way.
    bool close() {
        // Cleared before closing, so the destructor does not close it again.
        const int fd = _fd;
        _fd = -1;
        return ::close(fd) == 0;
    }

private:
    int _fd;
};

// True only when all `length` bytes arrived; an early end of file is a failure.
bool readWhole(int fd, std::uint8_t* into, std::size_t length, std::size_t offset = 0) {
    std::size_t done = 0;
    while (done < length) {
        // A short read goes on where it stopped: if 10 of 56 bytes came, the next call asks for 46
        // at offset + 10. pread leaves the file position alone.
        const ssize_t count = ::pread(fd, into + done, length - done, off_t(offset + done));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        done += std::size_t(count);
    }
    return true;
}

bool writeWhole(int fd, const std::uint8_t* from, std::size_t length) {
    while (length > 0) {
        const ssize_t count = ::write(fd, from, length);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // Zero counts as failure too, otherwise the loop might never end.
        if (count <= 0) {
            return false;
        }
        from += count;
        length -= std::size_t(count);
    }
    return true;
}

// One file for each size, such as badge-128x64.rgba. The icon is not part of the name, so a
// changed icon's badge replaces the old entry.
std::filesystem::path entryPath(const std::filesystem::path& folder, int width, int height) {
    return folder / ("badge-" + std::to_string(width) + "x" + std::to_string(height) + ".rgba");
}

// The entry's pixels when it was made from the icon as `expected` describes it.
RgbaImage readEntry(const std::filesystem::path& path, const EntryHeader& expected) {
    // Refuses a symbolic link as the last component, and does not wait for a writer if a FIFO is
    // there.
    Descriptor entry(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat status {};
    RgbaImage badge(int(expected.width), int(expected.height));
    EntryHeader header;
    // The order matters: the type and exact size are checked before anything is read, and the
    // header must match before the pixels behind it are read. A truncated or overlong file
    // therefore counts as no entry.
    if (entry.get() < 0 || ::fstat(entry.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        std::uint64_t(status.st_size) != sizeof header + badge.pixels.size() ||
        !readWhole(entry.get(), reinterpret_cast<std::uint8_t*>(&header), sizeof header) ||
        !(header == expected) ||
        !readWhole(entry.get(), badge.pixels.data(), badge.pixels.size(), sizeof header)) {
        return {};
    }
    return badge;
}

// Makes the folders that are missing, private to the user.
bool makeFolders(const std::filesystem::path& folder) {
    std::filesystem::path made;
    for (const auto& part : folder) {
        made /= part;
        // A folder that already exists is fine, which also covers the leading "/" of an absolute
        // path.
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

// Written beside its place and renamed into it, so a reader sees a whole entry or none.
void writeEntry(const std::filesystem::path& folder, const std::filesystem::path& path,
                const EntryHeader& header, const RgbaImage& badge) {
    if (!makeFolders(folder)) {
        return;
    }
    // In the same folder as the entry, because rename cannot move a file across file systems.
    std::string temporary = path.string() + ".XXXXXX";
    // Fills in the X's in place, so `temporary` then holds the real name used for the rename and
    // the unlink.
    Descriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.get() < 0) {
        return;
    }
    const bool written =
        writeWhole(file.get(), reinterpret_cast<const std::uint8_t*>(&header), sizeof header) &&
        writeWhole(file.get(), badge.pixels.data(), badge.pixels.size());
    // close() is called first whatever `written` says, since it can report a late write error.
    // Only a complete, closed file is renamed; after any failure the temporary one is removed and
    // an earlier entry stays as it was.
    if (!file.close() || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
    }
}

}  // namespace

std::optional<std::filesystem::path> badgeCacheFolder() {
    const auto absolute = [](const char* value) {
        // An unset, empty or relative value counts as absent, so the cache never depends on the
        // working directory.
        return value != nullptr && value[0] == '/' ? std::optional<std::filesystem::path>(value)
                                                   : std::nullopt;
    };
    std::optional<std::filesystem::path> base = absolute(std::getenv("XDG_CACHE_HOME"));
    if (!base) {
        base = absolute(std::getenv("HOME"));
        if (!base) {
            return std::nullopt;
        }
        *base /= ".cache";
    }
    // With only HOME=/home/u set, this is /home/u/.cache/Vesk Studio/thumbnailer.
    return *base / "Vesk Studio" / "thumbnailer";
}

RgbaImage cachedBadge(const std::filesystem::path& icon, int width, int height,
                      const std::optional<std::filesystem::path>& folder,
                      std::uint64_t maxIconBytes,
                      const std::function<RgbaImage(std::span<const std::uint8_t>)>& scale) {
    // Checked first because readEntry allocates an image of this size before it looks at the file.
    if (width < 1 || height < 1 || width > maxBadgeSide || height > maxBadgeSide) {
        return {};
    }
    // Non-blocking so that a FIFO in its place cannot hold the thumbnailer up.
    Descriptor file(::open(icon.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat status {};
    // The icon is opened and checked even when an entry exists, because its stat is what the entry
    // is compared with. The size limit also bounds the buffer allocated below.
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size <= 0 || std::uint64_t(status.st_size) > maxIconBytes) {
        return {};
    }
    const EntryHeader header = headerFor(status, width, height);
    const std::optional<std::filesystem::path> entry =
        folder ? std::optional(entryPath(*folder, width, height)) : std::nullopt;
    if (entry) {
        // A null image means no usable entry, whatever the cause, and the badge is then made
        // afresh.
        if (RgbaImage kept = readEntry(*entry, header); !kept.isNull()) {
            return kept;
        }
    }
    std::vector<std::uint8_t> bytes(std::size_t(status.st_size));
    // Fails if the icon became shorter after the fstat.
    if (!readWhole(file.get(), bytes.data(), bytes.size())) {
        return {};
    }
    RgbaImage badge = scale(bytes);
    // A result of another size, or a null one, is returned but not stored, as the name and header
    // would misstate it. A failed write goes unreported: the caller still gets the badge and the
    // next run scales again.
    if (entry && badge.width == width && badge.height == height) {
        writeEntry(*folder, *entry, header, badge);
    }
    return badge;
}

}  // namespace vesk::quicklook
