// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The engine's print stream: a readable header, then checksummed records of compressed raster
// bands. Written by the engine (output/prn_writer.h) to files, sockets and queues alike, and read
// back by vesk-prn-info and the tests (prn_info/prn_reader.h). The layout is described in
// engine/README.md. What writer and reader share: plates, the header, how dots are packed and the
// records' fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::engine::prn {

inline constexpr std::string_view kMagic = "VESK-PRN 1";
// The longest page side a header may describe; a reader refuses anything past it.
inline constexpr double kMaxPageMM = 1e6;

enum class Plate : std::uint8_t { color = 0, white = 1 };

// The plates' names in a stream: the file format's own, so a print file keeps them whatever the
// interface calls the planes.
std::string_view plateName(Plate plate);
std::optional<Plate> plateFromName(std::string_view name);
// The plate an ink belongs to: W, W1, W2… are white; C, M, Y and K colour; anything else none.
std::optional<Plate> plateOfInk(std::string_view ink);

struct Header {
    std::string job;
    std::string printer;
    int dpiX = 0;
    int dpiY = 0;
    // The printer's channel slots in record order, and the ink each slot prints.
    std::vector<std::string> channels;
    std::vector<std::string> mapping;
    double pageWidthMM = 0;
    double pageHeightMM = 0;
    int widthDots = 0;
    int heightDots = 0;
    std::vector<Plate> plates;
    // Pages in the stream: every copy is a page of its own.
    int copies = 0;
    // Dots take the values 0 (none) to levels (largest drop).
    int levels = 1;

    bool operator==(const Header&) const = default;
};

// 1, 2, 4 or 8 bits a dot, the smallest that holds 0..levels.
int bitsPerDot(int levels);
// A packed row: dots from the most significant bits on, the last byte padded with zeros.
std::size_t packedRowBytes(int widthDots, int levels);
// Packs one row of dot values (each 0..levels) into `out` (packedRowBytes long).
void packRow(std::span<const std::uint8_t> dots, int levels, std::span<std::uint8_t> out);
void unpackRow(std::span<const std::uint8_t> packed, int levels, std::span<std::uint8_t> dots);
// The dots with a drop in packed rows (their padding holds none).
std::uint64_t countDots(std::span<const std::uint8_t> packed, int levels);

// The slots of the header that belong to a plate, in slot order.
std::vector<int> slotsOfPlate(const Header& header, Plate plate);

// The records' fields, little-endian, and the checksum every record and the stream carry.
namespace wire {

// The header's last line.
inline constexpr std::string_view kHeaderEnd = "end";
// A band record's fields before its compressed rows: plate, slot, two bytes of padding, first
// row, rows, raw length and raw CRC-32.
inline constexpr std::size_t kBandFixedBytes = 20;

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value);
void putU64(std::vector<std::uint8_t>& out, std::uint64_t value);
std::uint32_t getU32(const std::uint8_t* in);
std::uint64_t getU64(const std::uint8_t* in);
// CRC-32 of `bytes` carried on from `running`, for spans of any length.
std::uint32_t crc(std::uint32_t running, std::span<const std::uint8_t> bytes);

}  // namespace wire

}  // namespace vesk::engine::prn
