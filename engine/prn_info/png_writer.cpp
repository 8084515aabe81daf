// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "png_writer.h"

#include <array>
#include <stdexcept>

namespace vesk::prninfo {

namespace {

constexpr std::size_t kChunkBytes = 1 << 16;

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

}  // namespace

PngWriter::PngWriter(const std::filesystem::path& file, int width, int height, int channels)
    : _out(file, std::ios::binary | std::ios::trunc), _file(file), _buffer(kChunkBytes) {
    if (!_out) {
        throw std::runtime_error("cannot write " + file.string());
    }
    if (deflateInit(&_zip, 6) != Z_OK) {
        throw std::runtime_error("cannot compress " + file.string());
    }
    static const std::array<std::uint8_t, 8> kSignature = {0x89, 'P',  'N',  'G',
                                                           '\r', '\n', 0x1a, '\n'};
    _out.write(reinterpret_cast<const char*>(kSignature.data()), kSignature.size());
    std::vector<std::uint8_t> header;
    putU32(header, static_cast<std::uint32_t>(width));
    putU32(header, static_cast<std::uint32_t>(height));
    header.push_back(8);                      // bits a sample
    header.push_back(channels == 3 ? 2 : 0);  // RGB or grey
    header.insert(header.end(), {0, 0, 0});   // deflate, adaptive filters, no interlace
    chunk("IHDR", header);
}

PngWriter::~PngWriter() {
    deflateEnd(&_zip);
}

void PngWriter::chunk(const char* type, std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> record;
    putU32(record, static_cast<std::uint32_t>(data.size()));
    record.insert(record.end(), type, type + 4);
    record.insert(record.end(), data.begin(), data.end());
    putU32(record, static_cast<std::uint32_t>(
                       crc32(0, record.data() + 4, static_cast<uInt>(record.size() - 4))));
    _out.write(reinterpret_cast<const char*>(record.data()),
               static_cast<std::streamsize>(record.size()));
}

void PngWriter::deflateInto(int flush) {
    do {
        _zip.next_out = _buffer.data();
        _zip.avail_out = static_cast<uInt>(_buffer.size());
        deflate(&_zip, flush);
        const std::size_t produced = _buffer.size() - _zip.avail_out;
        if (produced > 0) {
            chunk("IDAT", std::span(_buffer.data(), produced));
        }
    } while (_zip.avail_out == 0);
}

void PngWriter::row(std::span<const std::uint8_t> pixels) {
    std::vector<std::uint8_t> line(pixels.size() + 1, 0);  // filter type 0
    std::copy(pixels.begin(), pixels.end(), line.begin() + 1);
    _zip.next_in = line.data();
    _zip.avail_in = static_cast<uInt>(line.size());
    deflateInto(Z_NO_FLUSH);
}

void PngWriter::finish() {
    if (_finished) {
        return;
    }
    _finished = true;
    _zip.next_in = nullptr;
    _zip.avail_in = 0;
    deflateInto(Z_FINISH);
    chunk("IEND", {});
    _out.flush();
    if (!_out) {
        throw std::runtime_error("cannot write " + _file.string());
    }
}

}  // namespace vesk::prninfo
