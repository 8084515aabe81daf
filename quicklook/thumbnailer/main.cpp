// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// vesk-studio-thumbnailer: the desktop's thumbnailer for project files.
//
//   vesk-studio-thumbnailer -s SIZE INPUT OUTPUT   thumbnail of at most SIZE x SIZE as PNG
//   vesk-studio-thumbnailer --preview INPUT OUTPUT the stored preview PNG, byte for byte
//
// Thumbnailers run headless, often sandboxed, so no application object is made: decoding PNG
// and painting into a QImage need no platform plug-in.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QPainter>

#include "quicklook/archive/project_preview_archive_error.h"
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

int writeFailure(const char* path, int error) {
    std::fprintf(stderr, "%.*s: %s: %s\n", int(program.size()), program.data(), path,
                 std::strerror(error));
    return systemError;
}

// A temporary file beside the output, written whole, flushed and renamed over it: a desktop's
// thumbnail cache never holds a cut file, and a full disk is said as the system says it.
int writeFile(const char* path, const QByteArray& bytes) {
    std::string temporary = std::string(path) + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return writeFailure(path, errno);
    }
    const auto failed = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return writeFailure(path, error);
    };
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return failed(n < 0 ? errno : EIO);
        }
        done += n;
    }
    // The permissions a file made in the folder would have, not mkstemp's private ones.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0 || ::fsync(fd) != 0) {
        return failed(errno);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return writeFailure(path, error);
    }
    if (::rename(temporary.c_str(), path) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return writeFailure(path, error);
    }
    return success;
}

// Renders the reply at whole pixels: its context size may be fractional. Null if it did not draw.
QImage render(const ThumbnailReply& reply) {
    const QSizeF size = reply.contextSize();
    QImage image(std::max(1, qRound(size.width())), std::max(1, qRound(size.height())),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(image.width() / size.width(), image.height() / size.height());
    const bool drawn = reply.draw(painter);
    painter.end();
    return drawn ? image : QImage();
}

int thumbnail(std::string_view sizeText, const char* input, const char* output) {
    int size = 0;
    const auto [end, error] = std::from_chars(sizeText.begin(), sizeText.end(), size);
    if (error != std::errc() || end != sizeText.end() || size < 1) {
        return wrongUsage("SIZE must be a positive whole number");
    }
    int code = systemError;
    ThumbnailProvider().provideThumbnail(
        {input, QSizeF(size, size)}, [&](ProviderResult<ThumbnailReply> result) {
            const auto* reply = std::get_if<ThumbnailReply>(&result);
            if (reply == nullptr) {
                code = failure(input, std::get<std::error_code>(result));
                return;
            }
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            const QImage image = render(*reply);
            if (image.isNull() || !image.save(&buffer, "PNG")) {
                code = failure(output, std::make_error_code(std::errc::io_error));
                return;
            }
            code = writeFile(output, png);
        });
    return code;
}

int preview(const char* input, const char* output) {
    int code = systemError;
    PreviewProvider().providePreview({input}, [&](ProviderResult<PreviewReply> result) {
        const auto* reply = std::get_if<PreviewReply>(&result);
        if (reply == nullptr) {
            code = failure(input, std::get<std::error_code>(result));
            return;
        }
        code = writeFile(output, QByteArray(reinterpret_cast<const char*>(reply->data.data()),
                                            qsizetype(reply->data.size())));
    });
    return code;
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
