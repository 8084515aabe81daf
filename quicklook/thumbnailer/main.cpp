// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// vesk-studio-thumbnailer: the desktop's thumbnailer for project files.
//
//   vesk-studio-thumbnailer -s SIZE INPUT OUTPUT   thumbnail of at most SIZE x SIZE as PNG
//   vesk-studio-thumbnailer --preview INPUT OUTPUT the stored preview PNG, byte for byte
//
// A shell over the thumbnail and preview providers: it hands them the desktop's request and
// writes their reply to OUTPUT. File managers start it once per file, so start-up is most of its
// time: it links no toolkit, only libpng and zlib.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "quicklook/archive/project_preview_archive_error.h"
#include "quicklook/image/png_codec.h"
#include "quicklook/providers/preview_provider.h"
#include "quicklook/providers/thumbnail_provider.h"

namespace {

using namespace vesk::quicklook;

enum ExitCode {
    success = 0,
    systemError = 1,
    wrongUse = 2,
    archiveErrorBase = 10,  // + the ProjectPreviewArchiveError value
};

constexpr std::string_view program = "vesk-studio-thumbnailer";

void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "usage: %.*s -s SIZE INPUT OUTPUT\n"
                 "       %.*s --preview INPUT OUTPUT\n"
                 "Writes the thumbnail of a project file, fitted into SIZE pixels and badged, or\n"
                 "its stored preview, as a PNG to OUTPUT.\n",
                 int(program.size()), program.data(), int(program.size()), program.data());
}

int wrongUsage(std::string_view why) {
    std::fprintf(stderr, "%.*s: %.*s\n", int(program.size()), program.data(), int(why.size()),
                 why.data());
    printUsage(stderr);
    return wrongUse;
}

int failure(const char* path, std::error_code error) {
    std::fprintf(stderr, "%.*s: %s: %s\n", int(program.size()), program.data(), path,
                 error.message().c_str());
    if (error.category() == projectPreviewArchiveCategory()) {
        return archiveErrorBase + error.value();
    }
    return systemError;
}

std::error_code lastError() {
    return {errno, std::system_category()};
}

// Why OUTPUT may not be replaced, "" when it may: the save rule of the engine, whose helper this
// program does not link. Nothing is there, or a regular file, named directly or through a link,
// that may be written; a pipe, a device or a folder is never replaced, nor opened.
std::string replaceRefusal(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return {};  // nothing there, or what is in the way is told by the writing
    }
    if (!S_ISREG(status.st_mode)) {
        return "it is not a regular file";
    }
    if ((status.st_mode & 0222) == 0 || (::access(path.c_str(), W_OK) != 0 && errno == EACCES)) {
        return "it is read-only";
    }
    return {};
}

// The file a link names, which is replaced so that the link stays; the path itself otherwise.
std::string followedLink(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
        return path;
    }
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return path;
    }
    std::string file = resolved;
    std::free(resolved);
    return file;
}

// A temporary name beside `file` for mkostemp, within the 255 bytes a name may have: the name is
// cut short at a character's start to leave room for the suffix.
std::string temporaryBeside(const std::string& file) {
    constexpr std::size_t nameMax = 255;
    constexpr std::string_view suffix = ".XXXXXX";
    const std::size_t slash = file.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t keep = file.size() - nameStart;
    if (keep > nameMax - suffix.size()) {
        keep = nameMax - suffix.size();
        while (keep > 0 && (static_cast<unsigned char>(file[nameStart + keep]) & 0xC0) == 0x80) {
            --keep;
        }
    }
    return file.substr(0, nameStart + keep) + std::string(suffix);
}

// The output, written through a temporary file beside the file it replaces and renamed over it,
// so a reader never sees half a PNG and a failure leaves nothing behind. Not synced to disk: the
// output is a cache entry the desktop makes again, and a sync can take longer than the rest of
// the run. The first failure is kept and ends the writing; it is told by commit(), so that the
// caller can still tell what was wrong with the input first.
class AtomicOutput {
public:
    explicit AtomicOutput(const char* path)
        : _path(followedLink(path)), _refusal(replaceRefusal(_path)) {
        if (!_refusal.empty()) {
            return;
        }
        _temporary = temporaryBeside(_path);
        _fd = ::mkostemp(_temporary.data(), O_CLOEXEC);
        if (_fd < 0) {
            _error = lastError();
            return;
        }
        _created = true;
        // mkostemp makes the file private; the output gets what the file it replaces had, or
        // what a newly created file would.
        struct stat replaced {};
        const mode_t mask = ::umask(0);
        ::umask(mask);
        const mode_t mode =
            ::stat(_path.c_str(), &replaced) == 0 ? replaced.st_mode & 0777 : 0666 & ~mask;
        if (::fchmod(_fd, mode) != 0) {
            _error = lastError();
        }
    }
    ~AtomicOutput() {
        if (_fd >= 0) {
            ::close(_fd);
        }
        if (_created && !_committed) {
            ::unlink(_temporary.c_str());
        }
    }
    AtomicOutput(const AtomicOutput&) = delete;
    AtomicOutput& operator=(const AtomicOutput&) = delete;

    void write(std::span<const std::uint8_t> bytes) {
        while (_refusal.empty() && !_error && !bytes.empty()) {
            const ssize_t written = ::write(_fd, bytes.data(), bytes.size());
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                _error = written < 0 ? lastError() : std::make_error_code(std::errc::io_error);
                return;
            }
            bytes = bytes.subspan(std::size_t(written));
        }
    }

    // Puts the file in place; why the output could not be written, or "".
    std::string commit() {
        if (_fd >= 0) {
            if (::close(_fd) != 0 && !_error) {
                _error = lastError();
            }
            _fd = -1;
        }
        if (_refusal.empty() && !_error) {
            // Asked again: something else may have taken the place meanwhile.
            _refusal = replaceRefusal(_path);
        }
        if (_refusal.empty() && !_error && ::rename(_temporary.c_str(), _path.c_str()) != 0) {
            _error = lastError();
        }
        _committed = _refusal.empty() && !_error;
        return !_refusal.empty() ? _refusal : _error ? _error.message() : std::string();
    }

private:
    std::string _path;
    std::string _refusal;
    std::string _temporary;
    int _fd = -1;
    std::error_code _error;
    bool _created = false;
    bool _committed = false;
};

int outputFailure(const char* path, const std::string& why) {
    std::fprintf(stderr, "%.*s: %s: %s\n", int(program.size()), program.data(), path, why.c_str());
    return systemError;
}

int thumbnail(std::string_view sizeText, const char* input, const char* output) {
    int size = 0;
    const auto [end, error] = std::from_chars(sizeText.begin(), sizeText.end(), size);
    if (error != std::errc() || end != sizeText.end() || size < 1) {
        return wrongUsage("SIZE must be a positive whole number");
    }
    // A code, not a clear error_code: invalidArchive has the value 0.
    std::optional<std::error_code> failed;
    std::vector<std::uint8_t> png;
    try {
        ThumbnailProvider().provideThumbnail(
            {input, {double(size), double(size)}}, [&](ProviderResult<ThumbnailReply> result) {
                const auto* reply = std::get_if<ThumbnailReply>(&result);
                if (reply == nullptr) {
                    failed = *std::get_if<std::error_code>(&result);
                    return;
                }
                RgbaImage context = reply->context();
                if (!reply->draw(context)) {
                    failed = ProjectPreviewArchiveError::invalidPreview;
                    return;
                }
                png = encodePng(context);
            });
    } catch (const std::bad_alloc&) {
        failed = std::make_error_code(std::errc::not_enough_memory);
    }
    if (failed) {
        return failure(input, *failed);
    }
    if (png.empty()) {
        return failure(output, std::make_error_code(std::errc::io_error));
    }
    AtomicOutput file(output);
    file.write(png);
    if (const std::string why = file.commit(); !why.empty()) {
        return outputFailure(output, why);
    }
    return success;
}

// Handed over as stored, passed on in pieces as it is read, as an extracting tool copies an
// entry: one buffer that stays in the cache, instead of a fresh allocation of the preview's size
// that costs a page fault for every page it touches. Only bytes that are no sound PNG are
// refused, and only once all of them were read; until then the output is a temporary file.
int preview(const char* input, const char* output) {
    try {
        AtomicOutput file(output);
        PreviewProvider::passPreview(
            input, [&](std::span<const std::uint8_t> piece) { file.write(piece); });
        if (const std::string why = file.commit(); !why.empty()) {
            return outputFailure(output, why);
        }
    } catch (const std::system_error& caught) {
        return failure(input, caught.code());
    } catch (const std::bad_alloc&) {
        return failure(input, std::make_error_code(std::errc::not_enough_memory));
    }
    return success;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view option = argc > 1 ? argv[1] : "";
    if (argc == 2 && (option == "--help" || option == "-h")) {
        printUsage(stdout);
        return 0;
    }
    if (argc == 5 && option == "-s") {
        return thumbnail(argv[2], argv[3], argv[4]);
    }
    if (argc == 4 && option == "--preview") {
        return preview(argv[2], argv[3]);
    }
    return wrongUsage("expected -s SIZE INPUT OUTPUT or --preview INPUT OUTPUT");
}
