// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "imaging/png_deinterlacer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <png.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>
#include <vector>
#include <zlib.h>

#include "imaging/png_row_writer.h"
#include "knobs/engine_knobs.h"

namespace vesk::engine::imaging {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

[[noreturn]] void failWith(std::string reason) {
    throw PngDeinterlaceError(std::move(reason), false);
}

[[noreturn]] void failWithSystem(const char* what) {
    failWith(std::string(what) + " (" + std::strerror(errno) + ")");
}

void checkStop(const std::function<bool()>& stop) {
    if (stop && stop()) {
        throw PngDeinterlaceError("stopped", true);
    }
}

// The source through libpng: its rows pass by pass, each pass's pixels put in their places in a
// row of the whole width (libpng's own interlace handling), and every chunk it does not need to
// read the pixels kept as it is stored. libpng reports its errors by jumping back to the
// setjmp of the call that was running; no frame in between needs unwinding.
class PngReader {
public:
    explicit PngReader(const std::filesystem::path& file) {
        _in = std::fopen(file.c_str(), "rb");
        if (_in == nullptr) {
            failWithSystem("The image could not be opened");
        }
        _png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, &PngReader::onError,
                                      &PngReader::onWarning);
        _info = _png == nullptr ? nullptr : png_create_info_struct(_png);
        _end = _info == nullptr ? nullptr : png_create_info_struct(_png);
        if (_end == nullptr) {
            release();
            failWith("out of memory");
        }
        // The destructor does not run for a constructor that throws.
        if (setjmp(png_jmpbuf(_png)) != 0) {
            release();
            fail();
        }
        png_init_io(_png, _in);
        // The engine's own limits on the sides hold; libpng's default would refuse less.
        png_set_user_limits(_png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
        // Every ancillary chunk as stored (libpng reads IHDR, PLTE and tRNS itself), but the
        // animation's: its frames would be interlaced still, so only the image itself is kept.
        png_set_keep_unknown_chunks(_png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, -1);
        static constexpr png_byte kAnimation[] = "acTL\0fcTL\0fdAT";
        png_set_keep_unknown_chunks(_png, PNG_HANDLE_CHUNK_NEVER, kAnimation, 3);
        png_read_info(_png, _info);
        width = png_get_image_width(_png, _info);
        height = png_get_image_height(_png, _info);
        interlaced = png_get_interlace_type(_png, _info) == PNG_INTERLACE_ADAM7;
        passes = png_set_interlace_handling(_png);
        png_read_update_info(_png, _info);
        rowBytes = png_get_rowbytes(_png, _info);
    }
    PngReader(const PngReader&) = delete;
    PngReader& operator=(const PngReader&) = delete;
    ~PngReader() { release(); }

    // The next row of the pass: the pass's pixels of it go to their places in `into`, the
    // others are left as they are; null when the row has none of the pass's pixels.
    void row(std::uint8_t* into) {
        if (setjmp(png_jmpbuf(_png)) != 0) {
            fail();
        }
        png_read_row(_png, into, nullptr);
    }

    // Reads to the end, so damage past the last row is found too, and the chunks after the
    // pixels with it.
    void finish() {
        if (setjmp(png_jmpbuf(_png)) != 0) {
            fail();
        }
        png_read_end(_png, _end);
    }

    PngBeingRead header() const { return {_png, _info}; }
    // What was read after the pixels, once finished.
    PngBeingRead trailer() const { return {_png, _end}; }
    // Palettes and pixels of less than a byte, which gain nothing by a filter.
    bool packed() const {
        return png_get_bit_depth(_png, _info) < 8 ||
               png_get_color_type(_png, _info) == PNG_COLOR_TYPE_PALETTE;
    }

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool interlaced = false;
    int passes = 1;
    std::size_t rowBytes = 0;

private:
    void release() {
        if (_png != nullptr) {
            png_destroy_read_struct(&_png, _info != nullptr ? &_info : nullptr,
                                    _end != nullptr ? &_end : nullptr);
        }
        if (_in != nullptr) {
            std::fclose(_in);
            _in = nullptr;
        }
    }
    [[noreturn]] void fail() { failWith(_why.empty() ? "the image is damaged" : _why); }
    static void onError(png_structp png, png_const_charp message) {
        auto* self = static_cast<PngReader*>(png_get_error_ptr(png));
        if (self->_why.empty()) {
            self->_why = message;
        }
        png_longjmp(png, 1);
    }
    static void onWarning(png_structp, png_const_charp) {}

    std::FILE* _in = nullptr;
    png_structp _png = nullptr;
    png_infop _info = nullptr;
    png_infop _end = nullptr;
    std::string _why;
};

// A file removed when the work ends without keeping it.
class ScopedFile {
public:
    explicit ScopedFile(std::filesystem::path path) : _path(std::move(path)) {}
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;
    ~ScopedFile() {
        if (!_kept) {
            std::error_code ignored;
            std::filesystem::remove(_path, ignored);
        }
    }
    void keep() { _kept = true; }

private:
    std::filesystem::path _path;
    bool _kept = false;
};

// The even rows of the image while the passes before the last fill them in, one after the
// other: an unnamed file in `folder`, gone once closed.
class ScratchRows {
public:
    ScratchRows(const std::filesystem::path& folder, std::size_t rowBytes) : _rowBytes(rowBytes) {
        std::string name = (folder / "passes-XXXXXX").string();
        _descriptor = ::mkostemp(name.data(), O_CLOEXEC);
        if (_descriptor < 0) {
            failWithSystem("The image could not be written");
        }
        ::unlink(name.c_str());
    }
    ScratchRows(const ScratchRows&) = delete;
    ScratchRows& operator=(const ScratchRows&) = delete;
    ~ScratchRows() { ::close(_descriptor); }

    void read(std::uint32_t y, std::uint8_t* into) const {
        const ssize_t got = ::pread(_descriptor, into, _rowBytes, offset(y));
        if (got < 0) {
            failWithSystem("The image could not be read back");
        }
        if (static_cast<std::size_t>(got) != _rowBytes) {
            failWith("The image could not be read back (its scratch file ends early)");
        }
    }

    // A write the system cuts short (a full disc, a file size limit) is carried on with, so
    // that the one that fails says why.
    void write(std::uint32_t y, const std::uint8_t* row) const {
        for (std::size_t done = 0; done < _rowBytes;) {
            const ssize_t written = ::pwrite(_descriptor, row + done, _rowBytes - done,
                                             offset(y) + static_cast<off_t>(done));
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written < 0) {
                failWithSystem("The image could not be written");
            }
            if (written == 0) {
                failWith("The image could not be written (the file system took no more)");
            }
            done += static_cast<std::size_t>(written);
        }
    }

private:
    off_t offset(std::uint32_t y) const {
        return static_cast<off_t>(y / 2) * static_cast<off_t>(_rowBytes);
    }

    int _descriptor = -1;
    std::size_t _rowBytes;
};

// Refuses the work up front when `folder`'s file system has less room than it can take.
void requireFreeSpace(const std::filesystem::path& folder, std::uint64_t bytes) {
    std::uint64_t free = 0;
    if (const std::optional<std::uint64_t> knob = freeSpaceBytes()) {
        free = *knob;
    } else {
        struct statvfs space {};
        if (::statvfs(folder.c_str(), &space) != 0) {
            failWithSystem("The free space for the image could not be read");
        }
        free = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
    }
    if (bytes > free) {
        const auto megabytes = [](std::uint64_t value) {
            return std::to_string((value + 999'999) / 1'000'000);
        };
        failWith("putting its rows in order takes up to " + megabytes(bytes) + " MB in \"" +
                 folder.string() + "\" and " + std::to_string(free / 1'000'000) + " MB are free");
    }
}

}  // namespace

bool isInterlacedPng(const std::filesystem::path& file) {
    std::array<std::uint8_t, 29> head{};
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) {
        return false;
    }
    const bool read = std::fread(head.data(), 1, head.size(), in) == head.size();
    std::fclose(in);
    return read && std::equal(kSignature.begin(), kSignature.end(), head.begin()) &&
           std::memcmp(head.data() + 12, "IHDR", 4) == 0 && head[28] == PNG_INTERLACE_ADAM7;
}

void deinterlacePng(const std::filesystem::path& source, const std::filesystem::path& target,
                    std::uint64_t mostBytes, const std::function<bool()>& stop,
                    const std::function<void(std::uint64_t)>& written) {
    checkStop(stop);
    PngReader reader(source);
    if (!reader.interlaced) {
        failWith("the image is not interlaced");
    }
    // Adam7's last pass holds the odd rows whole and no pixel of the even ones, so only those
    // wait in the scratch file. The target takes at most deflate's bound of the rows with their
    // chunk headers, or a chunk past `mostBytes`, and the source's other chunks.
    const std::filesystem::path folder =
        target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
    const std::uint64_t scratchBytes =
        static_cast<std::uint64_t>(reader.height / 2 + reader.height % 2) * reader.rowBytes;
    const std::uint64_t filtered =
        static_cast<std::uint64_t>(reader.height) * (reader.rowBytes + 1);
    const std::uint64_t deflated = compressBound(filtered);
    const std::uint64_t pixelBytes =
        std::min(deflated + (deflated / kPngIdatBytes + 1) * 12, mostBytes + kPngIdatBytes + 12);
    requireFreeSpace(folder, scratchBytes + pixelBytes + std::filesystem::file_size(source));

    const ScratchRows scratch(folder, reader.rowBytes);
    std::vector<std::uint8_t> row(reader.rowBytes);
    const int last = reader.passes - 1;
    for (int pass = 0; pass < last; ++pass) {
        const bool hasColumns = PNG_PASS_COLS(reader.width, pass) != 0;
        for (std::uint32_t y = 0; y < reader.height; ++y) {
            if (!hasColumns || !PNG_ROW_IN_INTERLACE_PASS(y, pass)) {
                reader.row(nullptr);
                continue;
            }
            checkStop(stop);
            // The passes that begin at the first column are the first to reach their rows.
            if (PNG_PASS_START_COL(pass) != 0) {
                scratch.read(y, row.data());
            }
            reader.row(row.data());
            scratch.write(y, row.data());
        }
    }

    ScopedFile targetFile(target);
    try {
        PngRowFormat format{.width = static_cast<int>(reader.width),
                            .height = static_cast<int>(reader.height),
                            .filterUp = !reader.packed(),
                            .compressionLevel = Z_BEST_SPEED,
                            .like = reader.header()};
        PngRowWriter writer(target, format);
        // The reader is told in steps of a megabyte, each once the buffered bytes are flushed
        // to the file, so that all it is told is there to read.
        constexpr std::uint64_t kWrittenStep = std::uint64_t{1} << 20;
        std::uint64_t told = 0;
        for (std::uint32_t y = 0; y < reader.height; ++y) {
            checkStop(stop);
            if (PNG_ROW_IN_INTERLACE_PASS(y, last)) {
                reader.row(row.data());
            } else {
                scratch.read(y, row.data());
                reader.row(nullptr);
            }
            writer.row(row.data());
            if (writer.bytesWritten() > mostBytes) {
                failWith(
                    "The image could not be written (its rows in order would take more "
                    "than the " +
                    std::to_string(mostBytes) + " bytes allowed)");
            }
            if (written && writer.bytesWritten() - told >= kWrittenStep) {
                writer.flushToFile();
                told = writer.bytesWritten();
                written(told);
            }
        }
        reader.finish();
        writer.finish(reader.trailer());
        if (written) {
            written(writer.bytesWritten());
        }
    } catch (const PngWriteError& error) {
        failWith("The image could not be written (" + error.reason() + ")");
    }
    targetFile.keep();
}

}  // namespace vesk::engine::imaging
