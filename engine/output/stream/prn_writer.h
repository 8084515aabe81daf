// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Writes the print stream (output/prn_format.h).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "output/stream/prn_format.h"

namespace vesk::engine::prn {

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
}  // namespace vesk::engine::prn
