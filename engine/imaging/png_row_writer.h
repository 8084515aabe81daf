// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>

struct png_struct_def;
struct png_info_def;

namespace vesk::engine::imaging {

// A PNG that could not be written: what() names the file, reason() is the system's or the
// library's word for why.
class PngWriteError : public std::runtime_error {
public:
    PngWriteError(const std::filesystem::path& file, std::string reason)
        : std::runtime_error("cannot write " + file.string() + ": " + reason)
        , _reason(std::move(reason)) {}
    const std::string& reason() const { return _reason; }

private:
    std::string _reason;
};

// The pixel data is written in chunks of this size.
inline constexpr std::size_t kPngIdatBytes = std::size_t{1} << 18;

// A PNG being read through libpng.
struct PngBeingRead {
    png_struct_def* png = nullptr;
    png_info_def* info = nullptr;
};

struct PngRowFormat {
    int width = 0;
    int height = 0;
    int channels = 3;  // 1 grey, 3 RGB, 4 straight RGBA; 8 bits a sample
    // Each row as its difference from the row above; otherwise rows go in unfiltered.
    bool filterUp = false;
    int compressionLevel = 6;
    // Deflate looks for runs only: far quicker than a full search, and on filtered rows of
    // pictures hardly larger.
    bool runLengthOnly = false;
    std::uint32_t pixelsPerMetre = 0;  // none: no resolution is stored
    // When set, the written PNG is of this one's kind in place of `channels` (bit depth, colour
    // type, palette, transparency) and carries every chunk its reader kept as it was stored.
    PngBeingRead like{};
};

// Writes an 8-bit PNG row by row, so a picture never has to be held whole.
class PngRowWriter {
public:
    // Creates the file; throws PngWriteError when it cannot be written.
    PngRowWriter(const std::filesystem::path& file, const PngRowFormat& format);
    PngRowWriter(const PngRowWriter&) = delete;
    PngRowWriter& operator=(const PngRowWriter&) = delete;
    ~PngRowWriter();

    // One row of width × channels samples.
    void row(const std::uint8_t* pixels);
    void row(std::span<const std::uint8_t> pixels) { row(pixels.data()); }
    // After the last row: the image is complete on disk, or PngWriteError says why not. The
    // chunks `after` kept (those read after the pixels) are written after the pixels.
    void finish(PngBeingRead after = {});
    // The bytes handed to the file so far.
    std::uint64_t bytesWritten() const { return _written; }
    // Makes the bytes handed to the file so far readable from it; throws PngWriteError.
    void flushToFile();

private:
    void start(const PngRowFormat& format);
    void carryChunks(PngBeingRead from);
    void release();
    [[noreturn]] void fail();
    static void onError(png_struct_def* png, const char* message);
    static void onWrite(png_struct_def* png, unsigned char* data, std::size_t length);
    static void onFlush(png_struct_def* png);

    std::filesystem::path _file;
    std::FILE* _out = nullptr;
    png_struct_def* _png = nullptr;
    png_info_def* _info = nullptr;
    // Why the last write failed: the system's reason, or the library's.
    std::string _why;
    std::uint64_t _written = 0;
};

}  // namespace vesk::engine::imaging
