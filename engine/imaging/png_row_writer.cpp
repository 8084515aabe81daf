// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "imaging/png_row_writer.h"

#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <png.h>
#include <zlib.h>

namespace vesk::engine::imaging {

// Writes a PNG one row at a time through libpng onto a stdio stream. The constructor opens the
// file and writes what goes before the pixels; row() then follows once for each row, from the top,
// and finish() comes last, writing the closing chunks and closing the file. An error in libpng
// jumps from onError back to the setjmp of the running method, which throws PngWriteError through
// fail() with the reason left in _why. onWrite and onFlush connect libpng to the stream.
PngRowWriter::PngRowWriter(const std::filesystem::path& file, const PngRowFormat& format)
    : _file(file) {
    try {
        start(format);
    } catch (...) {
        // The destructor does not run when a constructor throws, so the stream and libpng's
        // structures are released here.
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
    // Rows are written as they were read: palette indices past the palette, which every reader
    // here takes (as black), stay as they are, so one picture has one verdict however stored.
    png_set_check_for_invalid_index(_png, 0);
    static constexpr int kColourTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA,
                                           PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA};
    const PngBeingRead like = format.like;
    // Without a `like`, `channels` picks the colour type: 3 reads index 2, which is RGB. It must
    // lie between 1 and 4 to stay inside the table.
    png_set_IHDR(_png, _info, static_cast<png_uint_32>(format.width),
                 static_cast<png_uint_32>(format.height),
                 like.png != nullptr ? png_get_bit_depth(like.png, like.info) : 8,
                 like.png != nullptr ? png_get_color_type(like.png, like.info)
                                     : kColourTypes[format.channels - 1],
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (like.png != nullptr) {
        png_colorp palette = nullptr;
        int colours = 0;
        if (png_get_PLTE(like.png, like.info, &palette, &colours) != 0) {
            png_set_PLTE(_png, _info, palette, colours);
        }
        png_bytep alphas = nullptr;
        int transparent = 0;
        png_color_16p key = nullptr;
        if (png_get_tRNS(like.png, like.info, &alphas, &transparent, &key) != 0) {
            png_set_tRNS(_png, _info, alphas, transparent, key);
        }
        carryChunks(like);
        // Written whatever their kind: the pixels they speak of are the same.
        png_set_keep_unknown_chunks(_png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    }
    if (format.pixelsPerMetre != 0) {
        png_set_pHYs(_png, _info, format.pixelsPerMetre, format.pixelsPerMetre,
                     PNG_RESOLUTION_METER);
    }
    // One filter chosen up front: trying each on every row costs time.
    png_set_filter(_png, PNG_FILTER_TYPE_BASE, format.filterUp ? PNG_FILTER_UP : PNG_FILTER_NONE);
    png_set_compression_level(_png, format.compressionLevel);
    // Large pictures in large IDAT chunks: fewer headers and checksums.
    png_set_compression_buffer_size(_png, kPngIdatBytes);
    if (format.runLengthOnly) {
        png_set_compression_strategy(_png, Z_RLE);
    }
    png_write_info(_png, _info);
}

PngRowWriter::~PngRowWriter() {
    release();
}

// Each handle is null before it is made and after it is freed, so this works after a start that
// stopped halfway and after finish(), which has closed the stream already.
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
    // The setjmp in start() ended with its frame, so each later method sets its own before it
    // calls libpng.
    if (setjmp(png_jmpbuf(_png)) != 0) {
        fail();
    }
    png_write_row(_png, pixels);
}

// libpng keeps with each chunk its place relative to the pixels, so those added by finish() are
// written after them and those written by start() are not repeated.
void PngRowWriter::carryChunks(PngBeingRead from) {
    png_unknown_chunkp chunks = nullptr;
    const int count = png_get_unknown_chunks(from.png, from.info, &chunks);
    if (count > 0) {
        png_set_unknown_chunks(_png, _info, chunks, count);
    }
}

void PngRowWriter::finish(PngBeingRead after) {
    if (setjmp(png_jmpbuf(_png)) != 0) {
        fail();
    }
    if (after.png != nullptr) {
        carryChunks(after);
    }
    png_write_end(_png, _info);
    // Cleared before closing, so that release() does not close the stream a second time when
    // fail() throws.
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

// Empties only the stdio buffer: compressed data libpng still holds has not reached onWrite and is
// not in _written either.
void PngRowWriter::flushToFile() {
    if (std::fflush(_out) != 0) {
        _why = std::strerror(errno);
        fail();
    }
}

void PngRowWriter::fail() {
    throw PngWriteError(_file, _why);
}

void PngRowWriter::onError(png_struct_def* png, const char* message) {
    auto* self = static_cast<PngRowWriter*>(png_get_error_ptr(png));
    // The first reason stays: when onWrite fails it has already stored the system's reason, which
    // the plain "write failed" must not replace.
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
    // Counted only once the whole block was taken, though part of it may still sit in the stdio
    // buffer.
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
