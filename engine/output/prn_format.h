// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The engine's print stream: a readable header, then checksummed records of compressed raster
// bands. Written by the engine to files, sockets and queues alike, and read back by
// vesk-prn-info. The layout is described in engine/README.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::engine::prn {

inline constexpr std::string_view kMagic = "VESK-PRN 1";
// The longest page side a header may describe; a reader refuses anything past it.
inline constexpr double kMaxPageMM = 1e6;

enum class Plate : std::uint8_t { color = 0, white = 1 };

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

// A stream that cannot be read, with where and why.
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const std::string& message) : std::runtime_error(message) {}
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
};

// Writes one stream: header, then pages (each a PAGE record, band records, a PEND record) and
// commands, then the closing DONE record with the checksum of everything before it.
class Writer {
public:
    explicit Writer(ByteSink& sink) : _sink(sink) {}

    void header(const Header& header);
    void beginPage(int number);
    void endPage(int number);
    void command(std::string_view name);
    // A band's packed rows compressed once, for every slot that prints them.
    struct Band {
        int firstRow = 0;
        int rows = 0;
        std::uint32_t rawLength = 0;
        std::uint32_t rawCrc = 0;
        std::vector<std::uint8_t> compressed;
    };
    static Band compressBand(int firstRow, int rows, std::span<const std::uint8_t> packedRows);
    // A band record made without writing it, so a page can be kept and written again.
    static std::vector<std::uint8_t> bandRecord(Plate plate, int slot, const Band& band);
    void record(std::span<const std::uint8_t> record);
    void finish();

    std::uint64_t bytesWritten() const { return _bytes; }

private:
    void put(std::span<const std::uint8_t> bytes);
    void putRecord(std::string_view tag, std::span<const std::uint8_t> payload);

    ByteSink& _sink;
    std::uint32_t _crc = 0;
    std::uint64_t _bytes = 0;
    int _pages = 0;
    int _commands = 0;
};

// What one plate of one page holds.
struct ChannelSummary {
    int slot = 0;
    std::string ink;
    std::uint64_t inkedDots = 0;
    // The ink's bounding box in dots, inclusive; meaningless while inkedDots is 0.
    int minX = 0;
    int minY = 0;
    int maxX = 0;
    int maxY = 0;
};

struct PlateSummary {
    int page = 0;
    Plate plate = Plate::color;
    // CRC-32 of the plate's packed rows, slot after slot, top to bottom: equal for the same page
    // however the stream travelled.
    std::uint32_t checksum = 0;
    std::vector<ChannelSummary> channels;
};

struct StreamSummary {
    Header header;
    int pages = 0;
    std::vector<PlateSummary> plates;
    std::vector<std::string> commands;
    std::uint64_t bytes = 0;
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to out.size() bytes; 0 only at the end.
    virtual std::size_t read(std::span<std::uint8_t> out) = 0;
};

// Receives each plate's rows in order once every slot of the plate has delivered them: one dot
// value per dot for each of the plate's slots, in slot order.
class PlateRows {
public:
    virtual ~PlateRows() = default;
    // Once the header is read, before any row.
    virtual void started(const Header&) {}
    virtual void row(int page, Plate plate, int y, const std::vector<int>& slots,
                     const std::vector<std::span<const std::uint8_t>>& dots) = 0;
};

// Reads and checks a whole stream: the magic, the header, every record's checksum, sizes and
// decompression, the page structure and the closing checksum. Throws FormatError. Bands are
// inflated a row at a time, so memory follows the bytes the stream holds (a slot that runs
// ahead of its plate keeps its bands compressed), never the sizes it declares.
StreamSummary readStream(ByteSource& source, PlateRows* rows = nullptr);

// The slots of the header that belong to a plate, in slot order.
std::vector<int> slotsOfPlate(const Header& header, Plate plate);

}  // namespace vesk::engine::prn
