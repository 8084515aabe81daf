// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "output/delivery/file_sink.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "output/delivery/buffered_sink.h"
#include "output/stream/output_error.h"
#include "base/file_io.h"

namespace vesk::engine::output {

namespace {

class FileSink final : public BufferedSink {
public:
    FileSink(std::filesystem::path target, std::filesystem::path temporary, int fd)
        : _target(std::move(target)), _temporary(std::move(temporary)), _fd(fd) {}
    ~FileSink() override { abort(); }

    void finish() override {
        flush();
        const int fd = std::exchange(_fd, -1);
        const bool synced = ::fsync(fd) == 0;
        const int syncError = errno;
        const bool closed = ::close(fd) == 0;
        if (!synced || !closed) {
            removeQuietly(_temporary);
            throw OutputError(std::string(synced ? "Unable to close PRN temporary file: "
                                                 : "Unable to synchronize PRN temporary file: ") +
                              errnoText(synced ? errno : syncError));
        }
        try {
            commitTemporary(_temporary, _target);
        } catch (const std::exception& error) {
            removeQuietly(_temporary);
            throw OutputError(std::string("Unable to replace PRN output file: ") + error.what());
        }
        _temporary.clear();
    }

    void abort() noexcept override {
        if (_fd >= 0) {
            ::close(std::exchange(_fd, -1));
        }
        removeQuietly(_temporary);
        _temporary.clear();
    }

private:
    void send(std::span<const std::uint8_t> bytes) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(_fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                throw OutputError("Unable to write PRN temporary file: " + errnoText(errno));
            }
            done += static_cast<std::size_t>(n);
        }
        // The disk starts on what is written while the page is still rendered, so the sync at
        // the end waits for little more than the last piece. Only a hint: the sync decides.
        ::sync_file_range(_fd, _written, static_cast<off_t>(bytes.size()), SYNC_FILE_RANGE_WRITE);
        _written += static_cast<off_t>(bytes.size());
    }

    std::filesystem::path _target;
    std::filesystem::path _temporary;
    int _fd;
    off_t _written = 0;
};

}  // namespace

std::unique_ptr<OutputSink> openFile(const std::filesystem::path& path) {
    if (path.empty()) {
        throw OutputError("PRN output path is empty.");
    }
    // What a project save would not replace, a print file does not either, in the print
    // file's own words.
    if (const std::string why = replaceRefusal(path); !why.empty()) {
        std::error_code error;
        const std::filesystem::file_status existing = std::filesystem::status(path, error);
        if (error && existing.type() != std::filesystem::file_type::not_found) {
            throw OutputError("Unable to inspect existing PRN output file: " + path.string() + " " +
                              why);
        }
        if (!std::filesystem::is_regular_file(existing)) {
            throw OutputError("Existing PRN output is not a regular file.");
        }
        throw OutputError("Existing PRN output file is not writable: " + path.string());
    }
    // Through a link the file it names is replaced, beside itself (a rename stays within one
    // file system); the rename gives the new file the permissions of the one it replaces.
    const std::filesystem::path file = followedLink(path);
    const std::filesystem::path temporary = temporarySibling(file);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw OutputError("Unable to open PRN temporary file: " + errnoText(errno));
    }
    return std::make_unique<FileSink>(file, temporary, fd);
}

}  // namespace vesk::engine::output
