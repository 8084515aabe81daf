// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Reads and checks the print stream (output/stream/prn_format.h), for vesk-prn-info and the
// tests; the engine itself only writes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "output/stream/prn_format.h"

namespace vesk::engine::prn {

// A stream that cannot be read, with where and why.
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const std::string& message) : std::runtime_error(message) {}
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

}  // namespace vesk::engine::prn
