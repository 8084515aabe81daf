// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "png_writer.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <png.h>

namespace vesk::prninfo {

// Writes a PNG through libpng onto a C stream that the object owns. The constructor opens the file
// and writes the PNG header, row() passes on one row at a time, and finish() writes the tail and
// closes the file. libpng calls back into onWrite, onFlush and onError; a failure leaves its
// reason in _why and jumps to the setjmp of the running method, which throws through fail(). The
// destructor does not run when a constructor throws, so the constructor releases what start() had
// opened.
PngWriter::PngWriter(const std::filesystem::path& file, int width, int height, int channels)
    : _file(file) {
    try {
        start(width, height, channels);
    } catch (...) {
        release();
        throw;
    }
}

void PngWriter::start(int width, int height, int channels) {
    _out = std::fopen(_file.c_str(), "wb");
    if (_out == nullptr) {
        _why = std::strerror(errno);
        fail();
    }
    _png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, &PngWriter::onError, nullptr);
    _info = _png == nullptr ? nullptr : png_create_info_struct(_png);
    // A null _info covers both failures, because it is also null when _png could not be created.
    if (_info == nullptr) {
        _why = "out of memory";
        fail();
    }
    // libpng reports its errors by jumping back here; nothing in this frame needs unwinding.
    if (setjmp(png_jmpbuf(_png)) != 0) {
        fail();
    }
    png_set_write_fn(_png, this, &PngWriter::onWrite, &PngWriter::onFlush);
    png_set_IHDR(_png, _info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Halftoned dots gain little from row filters, and trying them costs time on every row.
    png_set_filter(_png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(_png, 6);
    png_write_info(_png, _info);
}

PngWriter::~PngWriter() {
    release();
}

void PngWriter::release() {
    if (_png != nullptr) {
        png_destroy_write_struct(&_png, _info != nullptr ? &_info : nullptr);
    }
    if (_out != nullptr) {
        std::fclose(_out);
        _out = nullptr;
    }
}

void PngWriter::row(std::span<const std::uint8_t> pixels) {
    // Each entry point sets its own jump target: the frame that set the last one has returned, and
    // jumping into it would be undefined.
    if (setjmp(png_jmpbuf(_png)) != 0) {
        fail();
    }
    png_write_row(_png, pixels.data());
}

void PngWriter::finish() {
    if (setjmp(png_jmpbuf(_png)) != 0) {
        fail();
    }
    png_write_end(_png, nullptr);
    std::FILE* out = _out;
    // Cleared before the closing steps, so that release() does not close the stream again after
    // fail() throws.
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

void PngWriter::fail() {
    throw WriteError("cannot write " + _file.string() + ": " + _why);
}

void PngWriter::onError(png_struct_def* png, const char* message) {
    auto* self = static_cast<PngWriter*>(png_get_error_ptr(png));
    // A system reason stored by onWrite or onFlush wins over the plain "write failed" they pass to
    // png_error.
    if (self->_why.empty()) {
        self->_why = message;
    }
    // The handler must not return to libpng, and a C++ exception should not cross its C frames,
    // hence the jump.
    png_longjmp(png, 1);
}

void PngWriter::onWrite(png_struct_def* png, unsigned char* data, std::size_t length) {
    auto* self = static_cast<PngWriter*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, self->_out) != length) {
        self->_why = std::strerror(errno);
        png_error(png, "write failed");
    }
}

void PngWriter::onFlush(png_struct_def* png) {
    auto* self = static_cast<PngWriter*>(png_get_io_ptr(png));
    if (std::fflush(self->_out) != 0) {
        self->_why = std::strerror(errno);
        png_error(png, "write failed");
    }
}

}  // namespace vesk::prninfo
