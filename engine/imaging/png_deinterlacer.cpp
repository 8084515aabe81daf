// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "imaging/png_deinterlacer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <png.h>
#include <string_view>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace vesk::engine::imaging {

namespace {

constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr int kPasses = 7;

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

std::uint32_t bigEndian32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
           std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
}

void putBigEndian32(std::uint8_t* bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

// The source's rows pass by pass, as the file stores them, through libpng.
class PassReader {
public:
    explicit PassReader(const std::filesystem::path& file) {
        _in = std::fopen(file.c_str(), "rb");
        if (_in == nullptr) {
            failWithSystem("The image could not be opened");
        }
        _png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, &PassReader::onError,
                                      &PassReader::onWarning);
        _info = _png == nullptr ? nullptr : png_create_info_struct(_png);
        if (_info == nullptr) {
            release();
            failWith("out of memory");
        }
        // libpng reports its errors by jumping back here; nothing in this frame needs unwinding.
        if (setjmp(png_jmpbuf(_png)) != 0) {
            fail();
        }
        png_init_io(_png, _in);
        // The engine's own limits on the sides hold; libpng's default would refuse less.
        png_set_user_limits(_png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
        png_read_info(_png, _info);
        width = png_get_image_width(_png, _info);
        height = png_get_image_height(_png, _info);
        pixelBits = png_get_bit_depth(_png, _info) * png_get_channels(_png, _info);
        interlaced = png_get_interlace_type(_png, _info) == PNG_INTERLACE_ADAM7;
        // Without interlace handling libpng hands out each pass's own rows, empty passes left
        // out, and holds no more than a row.
        png_read_update_info(_png, _info);
    }
    PassReader(const PassReader&) = delete;
    PassReader& operator=(const PassReader&) = delete;
    ~PassReader() { release(); }

    void row(std::uint8_t* into) {
        if (setjmp(png_jmpbuf(_png)) != 0) {
            fail();
        }
        png_read_row(_png, into, nullptr);
    }

    // Reads to the end, so damage past the last row is found too.
    void finish() {
        if (setjmp(png_jmpbuf(_png)) != 0) {
            fail();
        }
        png_read_end(_png, nullptr);
    }

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int pixelBits = 0;
    bool interlaced = false;

private:
    void release() {
        if (_png != nullptr) {
            png_destroy_read_struct(&_png, _info != nullptr ? &_info : nullptr, nullptr);
        }
        if (_in != nullptr) {
            std::fclose(_in);
            _in = nullptr;
        }
    }
    [[noreturn]] void fail() { failWith(_why.empty() ? "the image is damaged" : _why); }
    static void onError(png_structp png, png_const_charp message) {
        auto* self = static_cast<PassReader*>(png_get_error_ptr(png));
        if (self->_why.empty()) {
            self->_why = message;
        }
        png_longjmp(png, 1);
    }
    static void onWarning(png_structp, png_const_charp) {}

    std::FILE* _in = nullptr;
    png_structp _png = nullptr;
    png_infop _info = nullptr;
    std::string _why;
};

std::size_t rowBytes(int pixelBits, std::uint32_t pixels) {
    return (static_cast<std::size_t>(pixels) * static_cast<std::size_t>(pixelBits) + 7) / 8;
}

// Pixel `from` of a packed row to pixel `to` of another.
void copyPixel(const std::uint8_t* source, std::uint32_t from, std::uint8_t* target,
               std::uint32_t to, int pixelBits) {
    if (pixelBits >= 8) {
        const std::size_t bytes = static_cast<std::size_t>(pixelBits) / 8;
        std::memcpy(target + to * bytes, source + from * bytes, bytes);
        return;
    }
    // Packed from the most significant bit on.
    const std::size_t fromBit =
        static_cast<std::size_t>(from) * static_cast<std::size_t>(pixelBits);
    const std::size_t toBit = static_cast<std::size_t>(to) * static_cast<std::size_t>(pixelBits);
    const unsigned mask = (1U << pixelBits) - 1;
    const unsigned value =
        (source[fromBit / 8] >> (8 - pixelBits - static_cast<int>(fromBit % 8))) & mask;
    const int shift = 8 - pixelBits - static_cast<int>(toBit % 8);
    target[toBit / 8] =
        static_cast<std::uint8_t>((target[toBit / 8] & ~(mask << shift)) | (value << shift));
}

// The rows of the image deflated into IDAT chunks, each row with the filter that makes its
// bytes smallest.
class IdatWriter {
public:
    IdatWriter(std::FILE* out, std::size_t rowBytes, int pixelBits)
        : _out(out)
        , _step(static_cast<std::size_t>(std::max(1, pixelBits / 8)))
        , _previous(rowBytes, 0)
        , _filtered(kFilters, std::vector<std::uint8_t>(rowBytes + 1)) {
        if (deflateInit(&_stream, Z_DEFAULT_COMPRESSION) != Z_OK) {
            failWith("out of memory");
        }
        _chunk.reserve(kChunkBytes + 8);
    }
    IdatWriter(const IdatWriter&) = delete;
    IdatWriter& operator=(const IdatWriter&) = delete;
    ~IdatWriter() { deflateEnd(&_stream); }

    void row(const std::uint8_t* pixels) {
        const std::vector<std::uint8_t>& chosen = filter(pixels);
        deflateBytes(chosen.data(), chosen.size(), Z_NO_FLUSH);
        std::memcpy(_previous.data(), pixels, _previous.size());
    }

    void finish() {
        deflateBytes(nullptr, 0, Z_FINISH);
        flushChunk();
    }

private:
    static constexpr int kFilters = 5;
    static constexpr std::size_t kChunkBytes = std::size_t{1} << 18;

    static std::uint8_t paeth(int left, int up, int upLeft) {
        const int estimate = left + up - upLeft;
        const int toLeft = std::abs(estimate - left);
        const int toUp = std::abs(estimate - up);
        const int toUpLeft = std::abs(estimate - upLeft);
        if (toLeft <= toUp && toLeft <= toUpLeft) {
            return static_cast<std::uint8_t>(left);
        }
        return static_cast<std::uint8_t>(toUp <= toUpLeft ? up : upLeft);
    }

    // Filters a row with one predictor and answers the sum of the bytes' magnitudes. The
    // first pixel has nothing to its left; with that split off, each loop is straight-line code
    // the compiler can vectorise (the choice runs over every row of images of 32768 pixels and
    // more).
    template <typename Predict>
    std::uint64_t filterWith(const std::uint8_t* row, std::uint8_t* out, Predict predict) const {
        const std::uint8_t* up = _previous.data();
        const std::size_t length = _previous.size();
        const std::size_t first = std::min(_step, length);
        std::uint64_t cost = 0;
        const auto put = [&](std::size_t i, int left, int upLeft) {
            const auto value = static_cast<std::uint8_t>(row[i] - predict(left, up[i], upLeft));
            out[i] = value;
            cost += static_cast<std::uint64_t>(
                std::abs(static_cast<int>(static_cast<std::int8_t>(value))));
        };
        for (std::size_t i = 0; i < first; ++i) {
            put(i, 0, 0);
        }
        for (std::size_t i = first; i < length; ++i) {
            put(i, row[i - _step], up[i - _step]);
        }
        return cost;
    }

    const std::vector<std::uint8_t>& filter(const std::uint8_t* row) {
        const auto none = [](int, int, int) { return 0; };
        const auto sub = [](int left, int, int) { return left; };
        const auto upper = [](int, int up, int) { return up; };
        const auto average = [](int left, int up, int) { return (left + up) / 2; };
        const auto paethOf = [](int left, int up, int upLeft) {
            return static_cast<int>(paeth(left, up, upLeft));
        };
        const std::array<std::uint64_t, kFilters> costs = {
            filterOne(0, row, none), filterOne(1, row, sub), filterOne(2, row, upper),
            filterOne(3, row, average), filterOne(4, row, paethOf)};
        // The smallest; of equals, the first.
        const auto best =
            static_cast<std::size_t>(std::min_element(costs.begin(), costs.end()) - costs.begin());
        return _filtered[best];
    }

    template <typename Predict>
    std::uint64_t filterOne(int type, const std::uint8_t* row, Predict predict) {
        std::vector<std::uint8_t>& out = _filtered[static_cast<std::size_t>(type)];
        out[0] = static_cast<std::uint8_t>(type);
        return filterWith(row, out.data() + 1, predict);
    }

    void deflateBytes(const std::uint8_t* data, std::size_t length, int flush) {
        _stream.next_in = const_cast<Bytef*>(data);
        _stream.avail_in = static_cast<uInt>(length);
        int result = Z_OK;
        do {
            _stream.next_out = _buffer.data();
            _stream.avail_out = static_cast<uInt>(_buffer.size());
            result = deflate(&_stream, flush);
            if (result == Z_STREAM_ERROR) {
                failWith("the pixels could not be compressed");
            }
            _chunk.insert(_chunk.end(), _buffer.data(),
                          _buffer.data() + (_buffer.size() - _stream.avail_out));
            if (_chunk.size() >= kChunkBytes) {
                flushChunk();
            }
        } while (_stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    }

    void flushChunk() {
        if (_chunk.empty()) {
            return;
        }
        std::array<std::uint8_t, 8> head{};
        putBigEndian32(head.data(), static_cast<std::uint32_t>(_chunk.size()));
        std::memcpy(head.data() + 4, "IDAT", 4);
        uLong crc = crc32(0, head.data() + 4, 4);
        crc = crc32(crc, _chunk.data(), static_cast<uInt>(_chunk.size()));
        std::array<std::uint8_t, 4> tail{};
        putBigEndian32(tail.data(), static_cast<std::uint32_t>(crc));
        if (std::fwrite(head.data(), 1, head.size(), _out) != head.size() ||
            std::fwrite(_chunk.data(), 1, _chunk.size(), _out) != _chunk.size() ||
            std::fwrite(tail.data(), 1, tail.size(), _out) != tail.size()) {
            failWithSystem("The image could not be written");
        }
        _chunk.clear();
    }

    std::FILE* _out;
    std::size_t _step;
    std::vector<std::uint8_t> _previous;
    std::vector<std::vector<std::uint8_t>> _filtered;
    std::vector<std::uint8_t> _chunk;
    std::vector<std::uint8_t> _buffer = std::vector<std::uint8_t>(std::size_t{1} << 16);
    z_stream _stream{};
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

struct Pass {
    std::uint32_t columns = 0;
    std::uint32_t rows = 0;
    std::uint64_t offset = 0;  // in the scratch file
    std::size_t rowBytes = 0;
};

// The source's chunks copied to `out` in order, IHDR saying its rows are in order, the pixel
// data replaced by what `writeImage` writes where it began.
template <typename WriteImage>
void copyChunks(const std::filesystem::path& source, std::FILE* out, WriteImage&& writeImage) {
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (in == nullptr) {
        failWithSystem("The image could not be opened");
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closing(in, &std::fclose);
    const auto write = [out](const void* data, std::size_t length) {
        if (std::fwrite(data, 1, length, out) != length) {
            failWithSystem("The image could not be written");
        }
    };
    std::array<std::uint8_t, 8> head{};
    if (std::fread(head.data(), 1, head.size(), in) != head.size() || head != kSignature) {
        failWith("the image is damaged");
    }
    write(kSignature.data(), kSignature.size());
    bool imageWritten = false;
    std::vector<std::uint8_t> data;
    for (;;) {
        if (std::fread(head.data(), 1, head.size(), in) != head.size()) {
            failWith("the image is damaged");
        }
        const std::uint32_t length = bigEndian32(head.data());
        const std::string_view type(reinterpret_cast<const char*>(head.data() + 4), 4);
        // The animation's frames would be interlaced still; only the image itself is kept.
        const bool dropped = type == "IDAT" || type == "acTL" || type == "fcTL" || type == "fdAT";
        if (type == "IDAT" && !imageWritten) {
            writeImage();
            imageWritten = true;
        }
        if (dropped) {
            if (std::fseek(in, static_cast<long>(length) + 4, SEEK_CUR) != 0) {
                failWith("the image is damaged");
            }
            continue;
        }
        data.resize(static_cast<std::size_t>(length) + 4);
        if (std::fread(data.data(), 1, data.size(), in) != data.size()) {
            failWith("the image is damaged");
        }
        if (type == "IHDR" && length == 13) {
            data[12] = 0;  // no interlacing
            uLong crc = crc32(0, head.data() + 4, 4);
            crc = crc32(crc, data.data(), 13);
            putBigEndian32(data.data() + 13, static_cast<std::uint32_t>(crc));
        }
        write(head.data(), head.size());
        write(data.data(), data.size());
        if (type == "IEND") {
            return;
        }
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
                    const std::function<bool()>& stop) {
    checkStop(stop);
    PassReader reader(source);
    if (!reader.interlaced) {
        failWith("the image is not interlaced");
    }
    // Adam7: where each pass starts and how far apart its pixels lie.
    static constexpr int kStartX[kPasses] = {0, 4, 0, 2, 0, 1, 0};
    static constexpr int kStartY[kPasses] = {0, 0, 4, 0, 2, 0, 1};
    static constexpr int kStepX[kPasses] = {8, 8, 4, 4, 2, 2, 1};
    static constexpr int kStepY[kPasses] = {8, 8, 8, 4, 4, 2, 2};
    std::array<Pass, kPasses> passes{};
    std::uint64_t scratchBytes = 0;
    std::size_t widest = 0;
    for (int p = 0; p < kPasses; ++p) {
        Pass& pass = passes[static_cast<std::size_t>(p)];
        pass.columns = reader.width > static_cast<std::uint32_t>(kStartX[p])
                           ? (reader.width - static_cast<std::uint32_t>(kStartX[p]) +
                              static_cast<std::uint32_t>(kStepX[p]) - 1) /
                                 static_cast<std::uint32_t>(kStepX[p])
                           : 0;
        pass.rows = reader.height > static_cast<std::uint32_t>(kStartY[p])
                        ? (reader.height - static_cast<std::uint32_t>(kStartY[p]) +
                           static_cast<std::uint32_t>(kStepY[p]) - 1) /
                              static_cast<std::uint32_t>(kStepY[p])
                        : 0;
        if (pass.columns == 0) {
            pass.rows = 0;  // libpng leaves such a pass out
        }
        pass.rowBytes = rowBytes(reader.pixelBits, pass.columns);
        pass.offset = scratchBytes;
        scratchBytes += static_cast<std::uint64_t>(pass.rowBytes) * pass.rows;
        widest = std::max(widest, pass.rowBytes);
    }

    // The passes as they come, one after the other.
    const std::filesystem::path scratchPath = target.string() + ".passes";
    const ScopedFile scratchFile(scratchPath);
    const int scratch = ::open(scratchPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (scratch < 0) {
        failWithSystem("The image could not be written");
    }
    const std::unique_ptr<int, void (*)(int*)> closing(new int(scratch), [](int* fd) {
        ::close(*fd);
        delete fd;
    });
    {
        std::vector<std::uint8_t> row(widest);
        std::vector<std::uint8_t> batch;
        constexpr std::size_t kBatchBytes = std::size_t{1} << 20;
        batch.reserve(kBatchBytes + widest);
        std::uint64_t at = 0;
        const auto flush = [&] {
            if (!batch.empty() &&
                ::pwrite(scratch, batch.data(), batch.size(), static_cast<off_t>(at)) !=
                    static_cast<ssize_t>(batch.size())) {
                failWithSystem("The image could not be written");
            }
            at += batch.size();
            batch.clear();
        };
        for (const Pass& pass : passes) {
            for (std::uint32_t y = 0; y < pass.rows; ++y) {
                checkStop(stop);
                reader.row(row.data());
                batch.insert(batch.end(), row.data(), row.data() + pass.rowBytes);
                if (batch.size() >= kBatchBytes) {
                    flush();
                }
            }
        }
        flush();
        reader.finish();
    }

    // The rows in order, each put together from the passes it has pixels in.
    ScopedFile targetFile(target);
    std::FILE* out = std::fopen(target.c_str(), "wb");
    if (out == nullptr) {
        failWithSystem("The image could not be written");
    }
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closingOut(out, &std::fclose);
    const std::size_t fullRow = rowBytes(reader.pixelBits, reader.width);
    copyChunks(source, out, [&] {
        IdatWriter idat(out, fullRow, reader.pixelBits);
        std::vector<std::uint8_t> row(fullRow);
        std::vector<std::uint8_t> part(widest);
        for (std::uint32_t y = 0; y < reader.height; ++y) {
            checkStop(stop);
            for (int p = 0; p < kPasses; ++p) {
                const Pass& pass = passes[static_cast<std::size_t>(p)];
                const auto startY = static_cast<std::uint32_t>(kStartY[p]);
                const auto stepY = static_cast<std::uint32_t>(kStepY[p]);
                if (pass.rows == 0 || y < startY || (y - startY) % stepY != 0) {
                    continue;
                }
                const std::uint64_t offset =
                    pass.offset + static_cast<std::uint64_t>((y - startY) / stepY) * pass.rowBytes;
                if (::pread(scratch, part.data(), pass.rowBytes, static_cast<off_t>(offset)) !=
                    static_cast<ssize_t>(pass.rowBytes)) {
                    failWithSystem("The image could not be read back");
                }
                for (std::uint32_t i = 0; i < pass.columns; ++i) {
                    copyPixel(part.data(), i, row.data(),
                              static_cast<std::uint32_t>(kStartX[p]) +
                                  i * static_cast<std::uint32_t>(kStepX[p]),
                              reader.pixelBits);
                }
            }
            idat.row(row.data());
        }
        idat.finish();
    });
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        failWithSystem("The image could not be written");
    }
    targetFile.keep();
}

}  // namespace vesk::engine::imaging
