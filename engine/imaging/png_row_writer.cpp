// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "imaging/png_row_writer.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <png.h>
#include <zlib.h>

namespace vesk::engine::imaging {

PngRowWriter::PngRowWriter(const std::filesystem::path& file, const PngRowFormat& format)
    : _file(file) {
    try {
        start(format);
    } catch (...) {
        release();
        throw;
    }
}

void PngRowWriter::start(const PngRowFormat& format) {
    _out = std::fopen(_file.c_str(), "wb");
    if (_out == nullptr) {
        _why = std::strerror(errno);
        fail();
    }
    _png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &PngRowWriter::onError, nullptr);
    _info = _png == nullptr ? nullptr : png_create_info_struct(_png);
    if (_info == nullptr) {
        _why = "out of memory";
        fail();
    }
    // libpng reports its errors by jumping back here; nothing in this frame needs unwinding.
    if (setjmp(png_jmpbuf(_png)) != 0) {
        fail();
    }
    png_set_write_fn(_png, this, &PngRowWriter::onWrite, &PngRowWriter::onFlush);
    static constexpr int kColourTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                           PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
    png_set_IHDR(_png, _info, static_cast<png_uint_32>(format.width),
                 static_cast<png_uint_32>(format.height), 8, kColourTypes[format.channels - 1],
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (format.pixelsPerMetre != 0) {
        png_set_pHYs(_png, _info, format.pixelsPerMetre, format.pixelsPerMetre,
                     PNG_RESOLUTION_METER);
    }
    // One filter chosen up front: trying each on every row costs time.
    png_set_filter(_png, PNG_FILTER_TYPE_BASE, format.filterUp ? PNG_FILTER_UP : PNG_FILTER_NONE);
    png_set_compression_level(_png, format.compressionLevel);
    // Large pictures in large IDAT chunks: fewer headers and checksums.
    png_set_compression_buffer_size(_png, std::size_t{1} << 18);
    if (format.runLengthOnly) {
        png_set_compression_strategy(_png, Z_RLE);
    }
    png_write_info(_png, _info);
}

PngRowWriter::~PngRowWriter() {
    release();
}

void PngRowWriter::release() {
    if (_png != nullptr) {
        png_destroy_write_struct(&_png, _info != nullptr ? &_info : nullptr);
    }
    if (_out != nullptr) {
        std::fclose(_out);
        _out = nullptr;
    }
}

void PngRowWriter::row(const std::uint8_t* pixels) {
    if (setjmp(png_jmpbuf(_png)) != 0) {
        fail();
    }
    png_write_row(_png, pixels);
}

void PngRowWriter::finish() {
    if (setjmp(png_jmpbuf(_png)) != 0) {
        fail();
    }
    png_write_end(_png, nullptr);
    std::FILE* out = _out;
    _out = nullptr;
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        _why = std::strerror(errno);
        std::fclose(out);
        fail();
    }
    if (std::fclose(out) != 0) {
        _why = std::strerror(errno);
        fail();
    }
}

void PngRowWriter::fail() {
    throw PngWriteError(_file, _why);
}

void PngRowWriter::onError(png_struct_def* png, const char* message) {
    auto* self = static_cast<PngRowWriter*>(png_get_error_ptr(png));
    if (self->_why.empty()) {
        self->_why = message;
    }
    png_longjmp(png, 1);
}

void PngRowWriter::onWrite(png_struct_def* png, unsigned char* data, std::size_t length) {
    auto* self = static_cast<PngRowWriter*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, self->_out) != length) {
        self->_why = std::strerror(errno);
        png_error(png, "write failed");
    }
    self->_written += length;
}

void PngRowWriter::onFlush(png_struct_def* png) {
    auto* self = static_cast<PngRowWriter*>(png_get_io_ptr(png));
    if (std::fflush(self->_out) != 0) {
        self->_why = std::strerror(errno);
        png_error(png, "write failed");
    }
}

}  // namespace vesk::engine::imaging
