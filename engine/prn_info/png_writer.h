// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>
#include <zlib.h>

namespace vesk::prninfo {

// Writes an 8-bit grey or RGB PNG row by row, so a plate never has to be held whole.
class PngWriter {
public:
    // Throws std::runtime_error when the file cannot be written.
    PngWriter(const std::filesystem::path& file, int width, int height, int channels);
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;
    ~PngWriter();

    void row(std::span<const std::uint8_t> pixels);
    // After the last row.
    void finish();

private:
    void chunk(const char* type, std::span<const std::uint8_t> data);
    void deflateInto(int flush);

    std::ofstream _out;
    std::filesystem::path _file;
    z_stream _zip{};
    std::vector<std::uint8_t> _buffer;
    bool _finished = false;
};

}  // namespace vesk::prninfo
