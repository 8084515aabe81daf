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

namespace vesk::prninfo {

// A file that could not be written, with the system's reason.
class WriteError : public std::runtime_error {
public:
    explicit WriteError(const std::string& message) : std::runtime_error(message) {}
};

// Writes an 8-bit grey or RGB PNG row by row, so a plate never has to be held whole.
class PngWriter {
public:
    // Creates the file; throws WriteError when it cannot be written.
    PngWriter(const std::filesystem::path& file, int width, int height, int channels);
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
    ~PngWriter();

    void row(std::span<const std::uint8_t> pixels);
    // After the last row: the image is complete on disk, or WriteError says why not.
    void finish();

private:
    void start(int width, int height, int channels);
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
};

}  // namespace vesk::prninfo
