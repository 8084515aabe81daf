// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// Files made from nothing for the engine's tests and benchmarks: PDFs of many pages, PNGs of
// huge sizes in little space, JPEGs stored sideways. No Qt.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <zlib.h>

namespace vesk::test {

inline void writeText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// A minimal PDF with one filled rectangle on each of `pages` pages of the given size in points.
inline std::filesystem::path writePdf(const std::filesystem::path& file, int pages,
                                      int widthPoints = 200, int heightPoints = 100) {
    std::vector<std::string> objects;
    std::string kids;
    for (int i = 0; i < pages; ++i) {
        kids += std::to_string(3 + 2 * i) + " 0 R ";
    }
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
                      " >>");
    const std::string mediaBox =
        "[0 0 " + std::to_string(widthPoints) + " " + std::to_string(heightPoints) + "]";
    for (int i = 0; i < pages; ++i) {
        const std::string content = "0 0 1 rg 10 10 " + std::to_string(50 + 10 * i) + " 50 re f";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox " + mediaBox + " /Contents " +
                          std::to_string(4 + 2 * i) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" +
                          content + "\nendstream");
    }
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        const std::string number = std::to_string(offset);
        out += std::string(10 - number.size(), '0') + number + " 00000 n \n";
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    writeText(file, out);
    return file;
}

namespace detail {

inline void putBigEndian32(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>(value >> shift));
    }
}

inline void putChunk(std::string& out, const char* type, const std::string& data) {
    putBigEndian32(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    putBigEndian32(
        out, static_cast<std::uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                static_cast<uInt>(typed.size()))));
}

}  // namespace detail

// An 8-bit grey PNG of one shade; its pixels are compressed as they are made, so a size of
// hundreds of millions of pixels costs little memory and a file of some hundred kilobytes.
// With `cutAfter` set, the file ends that many bytes into its pixel data.
inline std::filesystem::path writeFlatPng(const std::filesystem::path& file, std::uint32_t width,
                                          std::uint32_t height, std::size_t cutAfter = SIZE_MAX) {
    std::string png = "\x89PNG\r\n\x1A\n";
    std::string header;
    detail::putBigEndian32(header, width);
    detail::putBigEndian32(header, height);
    header += std::string("\x08\x00\x00\x00\x00", 5);  // 8 bits, grey, deflate, no filter, plain
    detail::putChunk(png, "IHDR", header);

    z_stream stream{};
    deflateInit(&stream, Z_BEST_SPEED);
    const std::vector<Bytef> row(width + 1, 0);  // filter byte "none", then the pixels
    std::string compressed;
    std::vector<Bytef> buffer(1 << 16);
    for (std::uint32_t y = 0; y <= height && compressed.size() < cutAfter; ++y) {
        const bool last = y == height;
        stream.next_in = const_cast<Bytef*>(row.data());
        stream.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            compressed.append(reinterpret_cast<const char*>(buffer.data()),
                              buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    if (compressed.size() >= cutAfter) {
        detail::putChunk(png, "IDAT", compressed.substr(0, cutAfter));
    } else {
        detail::putChunk(png, "IDAT", compressed);
        detail::putChunk(png, "IEND", "");
    }
    writeText(file, png);
    return file;
}

// A PNG of smooth ramps, 8 or 16 bits a sample in `channels` 1 to 4 (grey, grey and alpha, RGB,
// RGBA), plain or interlaced; made and compressed a row at a time like writeFlatPng, so the
// largest sizes cost little memory and a few megabytes of file.
inline std::filesystem::path writeRampPng(const std::filesystem::path& file, std::uint32_t width,
                                          std::uint32_t height, int channels, int bitDepth,
                                          bool interlaced) {
    static constexpr char kColourTypes[] = {0, 4, 2, 6};
    std::ofstream out(file, std::ios::binary);
    std::string head = "\x89PNG\r\n\x1A\n";
    std::string header;
    detail::putBigEndian32(header, width);
    detail::putBigEndian32(header, height);
    header += static_cast<char>(bitDepth);
    header += kColourTypes[channels - 1];
    header += std::string("\x00\x00", 2);
    header += static_cast<char>(interlaced ? 1 : 0);
    detail::putChunk(head, "IHDR", header);
    out << head;

    static constexpr std::uint32_t kStartX[] = {0, 4, 0, 2, 0, 1, 0};
    static constexpr std::uint32_t kStartY[] = {0, 0, 4, 0, 2, 0, 1};
    static constexpr std::uint32_t kStepX[] = {8, 8, 4, 4, 2, 2, 1};
    static constexpr std::uint32_t kStepY[] = {8, 8, 8, 4, 4, 2, 2};
    const int passes = interlaced ? 7 : 1;
    const std::size_t sampleBytes = static_cast<std::size_t>(bitDepth / 8);
    z_stream stream{};
    deflateInit(&stream, Z_BEST_SPEED);
    std::vector<Bytef> row;
    std::vector<Bytef> buffer(1 << 20);
    const auto deflateRow = [&](int flush) {
        stream.next_in = row.data();
        stream.avail_in = static_cast<uInt>(row.size());
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            const std::size_t made = buffer.size() - stream.avail_out;
            if (made > 0) {
                std::string chunk;
                detail::putChunk(chunk, "IDAT",
                                 std::string(reinterpret_cast<const char*>(buffer.data()), made));
                out << chunk;
            }
        } while (stream.avail_out == 0);
    };
    for (int pass = 0; pass < passes; ++pass) {
        const std::uint32_t x0 = interlaced ? kStartX[pass] : 0;
        const std::uint32_t y0 = interlaced ? kStartY[pass] : 0;
        const std::uint32_t dx = interlaced ? kStepX[pass] : 1;
        const std::uint32_t dy = interlaced ? kStepY[pass] : 1;
        if (x0 >= width || y0 >= height) {
            continue;
        }
        const std::uint32_t columns = (width - x0 + dx - 1) / dx;
        for (std::uint32_t y = y0; y < height; y += dy) {
            row.assign(1 + columns * channels * sampleBytes, 0);
            Bytef* at = row.data() + 1;
            for (std::uint32_t x = x0; x < width; x += dx) {
                for (int c = 0; c < channels; ++c) {
                    const std::uint32_t value =
                        c == channels - 1 && (channels % 2 == 0) ? 255 : (c == 0 ? x : y) / 97;
                    for (std::size_t b = 0; b < sampleBytes; ++b) {
                        *at++ = static_cast<Bytef>(value);
                    }
                }
            }
            deflateRow(Z_NO_FLUSH);
        }
    }
    row.clear();
    deflateRow(Z_FINISH);
    deflateEnd(&stream);
    std::string end;
    detail::putChunk(end, "IEND", "");
    out << end;
    return file;
}

// Gives a JPEG an Exif orientation (6: turn it clockwise to show it upright, 8: counterclockwise).
// Writers that know the tag turn the pixels instead, so a file stored sideways is made by hand.
inline void tagJpegOrientation(const std::filesystem::path& file, std::uint16_t orientation) {
    std::ifstream in(file, std::ios::binary);
    std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // Big-endian TIFF with one IFD of one entry: 0x0112, SHORT, count 1.
    std::string tiff("MM\0\x2A\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01", 18);
    tiff.push_back(static_cast<char>(orientation >> 8));
    tiff.push_back(static_cast<char>(orientation));
    tiff.append(6, '\0');  // value padding, then no further IFD
    const std::string payload = std::string("Exif\0\0", 6) + tiff;
    const auto length = static_cast<std::uint16_t>(payload.size() + 2);
    std::string segment = "\xFF\xE1";
    segment.push_back(static_cast<char>(length >> 8));
    segment.push_back(static_cast<char>(length));
    // Right after the start-of-image marker, where readers look for it first.
    jpeg.insert(2, segment + payload);
    writeText(file, jpeg);
}

}  // namespace vesk::test
