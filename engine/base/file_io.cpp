// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "base/file_io.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "base/engine_error.h"
#include "base/uuid.h"

namespace vesk::engine {

namespace {

// A write past the process's file-size limit fails with EFBIG, which every writer reports with
// its file's name, where the limit's signal would end the process: ignored, as SIGPIPE is by
// the writers of sockets, in every process that holds the engine's file kit (the program once
// it loads the engine, vesk-prn-info), unless the process handles the signal itself.
[[maybe_unused]] const bool kFileSizeSignalIgnored = [] {
    struct sigaction current {};
    // Passing no new action makes sigaction() only report the current one, so a handler or SIG_IGN
    // already set stays.
    if (::sigaction(SIGXFSZ, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
        std::signal(SIGXFSZ, SIG_IGN);
    }
    return true;
}();

}  // namespace

// status() follows links, so a link to nothing counts as missing. For the folder /tmp the last
// line gives "The path is a folder, not a file: /tmp".
std::string notAFileReason(const std::filesystem::path& path, std::string_view missing) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    const char* kind = nullptr;
    switch (status.type()) {
        case fs::file_type::regular:
            return {};
        case fs::file_type::not_found:
            return std::string(missing) + ": " + path.string();
        case fs::file_type::directory:
            kind = "a folder";
            break;
        case fs::file_type::character:
        case fs::file_type::block:
            kind = "a device";
            break;
        case fs::file_type::fifo:
            kind = "a pipe";
            break;
        case fs::file_type::socket:
            kind = "a socket";
            break;
        default:
            // Not even its kind could be read: say why.
            return "The file could not be read: " + path.string() +
                   (error ? " (" + error.message() + ")" : "");
    }
    return std::string("The path is ") + kind + ", not a file: " + path.string();
}

// An empty path is skipped, so a caller may pass a name it never set. The error_code overload
// keeps a failed removal from throwing over the failure already being handled.
void removeQuietly(const std::filesystem::path& file) {
    if (!file.empty()) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
}

void removeQuietly(const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files) {
        removeQuietly(file);
    }
}

std::filesystem::path temporarySibling(const std::filesystem::path& target, std::size_t room) {
    // Within the 255 bytes a name may have, whatever the target's: its name is cut short (at a
    // character's start) to leave room for the dots, the id, the suffix and what the writer adds.
    constexpr std::size_t kNameMax = 255;
    // Two dots, the 36 characters of the id and ".tmp" make 42 bytes. With no room asked for, 213
    // bytes of the target's name are kept: 1 + 213 + 1 + 36 + 4 = 255.
    constexpr std::size_t kAdded = 1 + 1 + 36 + 4;
    // Capping `room` keeps this unsigned subtraction from wrapping: a room of 213 or more leaves
    // none of the target's name.
    const std::size_t keep = kNameMax - kAdded - std::min(room, kNameMax - kAdded);
    std::string own = target.filename().string();
    if (own.size() > keep) {
        std::size_t cut = keep;
        // own[cut] is the first byte dropped. In UTF-8 a byte of the form 10xxxxxx continues a
        // character, so a two-byte character at 212 and 213 moves the cut from 213 to 212 and goes
        // whole.
        while (cut > 0 && (static_cast<unsigned char>(own[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        own.resize(cut);
    }
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on `"." + std::string`.
    std::string name = ".";
    name += own;
    name += '.';
    name += newUuid();
    name += ".tmp";
    // The same folder keeps the later rename within one file system, where it replaces the target
    // in one step.
    return target.parent_path() / name;
}

void syncFile(const std::filesystem::path& file) {
    const auto failed = [&](int error) {
        return EngineError("The file could not be flushed to disk: " + file.string() + " (" +
                           std::strerror(error) + ")");
    };
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw failed(errno);
    }
    const int rc = ::fsync(fd);
    // Kept before close(), which may set errno itself; it has a meaning only when rc is not 0.
    const int error = errno;
    ::close(fd);
    if (rc != 0) {
        throw failed(error);
    }
}

namespace {

// With Links::refuse a link is reported as a symlink, not as what it names, so the callers'
// regular-file tests turn it down.
std::filesystem::file_status statusOf(const std::filesystem::path& target, Links links,
                                      std::error_code& error) {
    return links == Links::follow ? std::filesystem::status(target, error)
                                  : std::filesystem::symlink_status(target, error);
}

}  // namespace

bool replaceableByFile(const std::filesystem::path& target, Links links) {
    std::error_code error;
    const std::filesystem::file_status status = statusOf(target, links, error);
    return status.type() == std::filesystem::file_type::not_found ||
           std::filesystem::is_regular_file(status);
}

bool isReadOnlyFile(const std::filesystem::path& file) {
    struct stat status {};
    // A file that is absent or cannot be inspected is not called read-only; replaceRefusal() has
    // dealt with both before it asks.
    if (::stat(file.c_str(), &status) != 0) {
        return false;
    }
    // The mode bits are tested apart because access() grants root a write whatever they say: 0444
    // & 0222 is 0, so such a file is read-only for root too. Mode 0644 goes on to access(), where
    // only EACCES counts.
    return (status.st_mode & 0222) == 0 || (::access(file.c_str(), W_OK) != 0 && errno == EACCES);
}

std::string replaceRefusal(const std::filesystem::path& target, Links links) {
    std::error_code error;
    const std::filesystem::file_status status = statusOf(target, links, error);
    // Tested before the error, because a missing file may set the error code too, yet is free to
    // be written.
    if (status.type() == std::filesystem::file_type::not_found) {
        return {};
    }
    if (error) {
        return "cannot be inspected (" + error.message() + ")";
    }
    if (!std::filesystem::is_regular_file(status)) {
        return "is not a regular file";
    }
    return isReadOnlyFile(target) ? "is read-only" : "";
}

std::filesystem::path followedLink(const std::filesystem::path& target) {
    std::error_code error;
    if (!std::filesystem::is_symlink(target, error)) {
        return target;
    }
    // canonical() follows a chain of links to its end and fails when that end does not exist.
    const std::filesystem::path resolved = std::filesystem::canonical(target, error);
    return error ? target : resolved;
}

namespace {

// The order is type, permissions, flush, rename: a step that fails leaves the target as it was and
// the temporary file for the caller to remove. rename() replaces a link itself, so a caller that
// wants the link kept passes the path from followedLink().
void renameOver(const std::filesystem::path& temporary, const std::filesystem::path& target,
                bool flush, Links links = Links::follow) {
    if (!replaceableByFile(target, links)) {
        throw EngineError("The file could not be written: " + target.string() +
                          " is not a regular file.");
    }
    // A file made private, or shared with a group, stays so; set-id bits are not passed on.
    struct stat replaced {};
    // Set before the rename, so the target never appears with wider permissions than it had: 04750
    // & 0777 gives 0750. With nothing to replace, the temporary file keeps the mode it was created
    // with.
    if (::stat(target.c_str(), &replaced) == 0 &&
        ::chmod(temporary.c_str(), replaced.st_mode & 0777) != 0) {
        const int failure = errno;
        throw EngineError("The file could not be written: " + target.string() + " (" +
                          std::strerror(failure) + ")");
    }
    if (flush) {
        // Flushed before the rename, or a crash could leave the target's name on contents that
        // never reached the disk.
        syncFile(temporary);
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        throw EngineError("The file could not be written: " + target.string() + " (" +
                          error.message() + ")");
    }
}

void writeThroughTemporary(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                           bool flush) {
    const std::filesystem::path temporary = temporarySibling(target);
    // What the system said, so a full disk reads as one.
    const auto failed = [&](int error) {
        return EngineError("The file could not be written: " + target.string() + " (" +
                           std::strerror(error) + ")");
    };
    // O_EXCL fails on an existing file of this name instead of writing into it. A failure here has
    // created nothing, so it needs no clean-up.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw failed(errno);
    }
    try {
        // write() may take fewer bytes than asked for, so each pass goes on from `done`; empty
        // content makes an empty file.
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                throw failed(n < 0 ? errno : EIO);
            }
            done += static_cast<std::size_t>(n);
        }
        // fd becomes -1 before the result is checked, so the handler below does not close it
        // twice. Some file systems report a failed write only at close.
        if (::close(std::exchange(fd, -1)) != 0) {
            throw failed(errno);
        }
    } catch (...) {
        if (fd >= 0) {
            ::close(fd);
        }
        removeQuietly(temporary);
        throw;
    }
    try {
        renameOver(temporary, target, flush);
    } catch (...) {
        removeQuietly(temporary);
        throw;
    }
}

}  // namespace

void commitTemporary(const std::filesystem::path& temporary, const std::filesystem::path& target,
                     Links links) {
    renameOver(temporary, target, true, links);
}

void writeFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    writeThroughTemporary(target, bytes, true);
}

void writeCacheFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    writeThroughTemporary(target, bytes, false);
}

void writeFileAtomically(const std::filesystem::path& target, std::string_view text) {
    writeFileAtomically(target,
                        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& file,
                                        std::uintmax_t maxBytes) {
    // Opened without waiting and read only as a regular file: a pipe or a device where a file
    // was expected (or put in its place since it was looked at) is refused, not waited on.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        throw EngineError("The file could not be read: " + file.string());
    }
    try {
        struct stat status {};
        // Asked of the open descriptor, not the path, so the file checked is the one read even if
        // the path is replaced meanwhile.
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
            throw EngineError("The file could not be read: " + file.string());
        }
        if (static_cast<std::uintmax_t>(status.st_size) > maxBytes) {
            throw EngineError("The file is too large: " + file.string());
        }
        // Sized once: an empty file gives an empty vector, and bytes appended after this are not
        // read.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // Reaching the end early means the file shrank meanwhile; it is refused rather than
            // returned with zeros at its end.
            if (n <= 0) {
                throw EngineError("The file could not be read: " + file.string());
            }
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
        return bytes;
    } catch (...) {
        ::close(fd);
        throw;
    }
}

toml::table readTomlFile(const std::filesystem::path& file, std::uintmax_t maxBytes) {
    const std::vector<std::uint8_t> bytes = readFileBytes(file, maxBytes);
    return parseBoundedToml(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), maxBytes,
        file.string());
}

toml::table parseBoundedToml(std::string_view text, std::uintmax_t maxBytes,
                             std::string_view source) {
    if (text.size() > maxBytes) {
        throw EngineError(source.empty() ? std::string("The text is too large.")
                                         : "The file is too large: " + std::string(source));
    }
    return toml::parse(text, source);
}

// The seed is the running hash, so a result can be carried on: fnv1a("b", fnv1a("a")) equals
// fnv1a("ab"). An empty text returns the seed.
std::uint64_t fnv1a(std::string_view bytes, std::uint64_t seed) {
    std::uint64_t hash = seed;
    for (const char c : bytes) {
        // Without the cast a negative char would be sign-extended and flip the upper 56 bits too,
        // so hashes would depend on the platform's char.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::string hex64(std::uint64_t value) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    // Filled from the last digit back, four bits at a time, so leading zeros stay: 255 gives
    // 00000000000000ff.
    for (int i = 15; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = digits[value & 0xF];
        value >>= 4;
    }
    return text;
}

std::string iso8601Utc(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

}  // namespace vesk::engine
