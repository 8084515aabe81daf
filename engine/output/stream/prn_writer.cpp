// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "output/stream/prn_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <libdeflate.h>
#include <memory>
#include <stdexcept>
#include <string>

namespace vesk::engine::prn {

namespace {

using wire::crc;
using wire::kBandFixedBytes;
using wire::kHeaderEnd;
using wire::putU32;
using wire::putU64;

// Builds the print stream piece by piece and hands each piece to a byte sink. Page marks, commands
// and bands are framed as tagged records, while the header goes out as plain text. All output
// passes through put, which keeps the running checksum and byte count that finish later stores in
// the closing record. Compressing a band and framing it touch no writer state, so that work can be
// done ahead and the result passed to record later. The caller keeps the order: header first,
// finish last.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Tag, payload length, payload, and the CRC-32 of all three.
std::vector<std::uint8_t> framed(std::string_view tag, std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> record(tag.begin(), tag.end());
    // Four bytes each for the tag, the length and the CRC make 12, so a page record with its
    // 4-byte number is 16 bytes long. The tags used below are all four letters.
    record.reserve(12 + payload.size());
    putU32(record, static_cast<std::uint32_t>(payload.size()));
    record.insert(record.end(), payload.begin(), payload.end());
    // The CRC is computed before putU32 appends it, so it covers tag, length and payload but not
    // itself.
    putU32(record, crc(0, record));
    return record;
}

// --- Header text ---

// One line of readable text: control characters would break the line structure.
std::string oneLine(std::string_view text) {
    std::string line(text);
    // The cast keeps UTF-8 text whole: where char is signed, bytes from 0x80 up would be negative
    // and turn into spaces. Each control character becomes one space, so a CR LF pair leaves two.
    std::replace_if(
        line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
    return line;
}

// to_chars ignores the locale, so the decimal separator is a point on every machine: 210 gives
// "210.000". The longest page side a reader accepts, 1e6, takes 11 of the 64 characters.
std::string fixed3(double value) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, 3);
    return std::string(buffer.data(), result.ptr);
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        // Names are separated by single spaces, so a name with a space would read back as two and
        // an empty one would vanish, and channels would no longer line up with their inks.
        if (name.empty() || name.find_first_of(" \t\r\n") != std::string::npos) {
            throw std::invalid_argument("a channel name must be one word: \"" + name + "\"");
        }
        text += (text.empty() ? "" : " ") + name;
    }
    return text;
}

// The whole text is composed before header writes any of it, so a header refused here leaves the
// sink untouched.
std::string headerText(const Header& h) {
    if (h.channels.size() != h.mapping.size()) {
        throw std::invalid_argument("every channel needs its ink");
    }
    std::string plates;
    for (Plate plate : h.plates) {
        plates += (plates.empty() ? "" : " ") + std::string(plateName(plate));
    }
    std::string text(kMagic);
    text += "\njob: " + oneLine(h.job);
    text += "\nprinter: " + oneLine(h.printer);
    text += "\nresolution: " + std::to_string(h.dpiX) + "x" + std::to_string(h.dpiY);
    text += "\nchannels: " + joined(h.channels);
    text += "\nmapping: " + joined(h.mapping);
    text += "\npage-mm: " + fixed3(h.pageWidthMM) + " " + fixed3(h.pageHeightMM);
    text += "\npage-dots: " + std::to_string(h.widthDots) + " " + std::to_string(h.heightDots);
    text += "\nplates: " + plates;
    text += "\ncopies: " + std::to_string(h.copies);
    text += "\nlevels: " + std::to_string(h.levels);
    text += "\nbits: " + std::to_string(bitsPerDot(h.levels));
    text += "\n" + std::string(kHeaderEnd) + "\n";
    return text;
}
}  // namespace

void Writer::put(std::span<const std::uint8_t> bytes) {
    // The sink comes first: if it throws, the checksum and the count still describe the bytes
    // before this piece.
    _sink.write(bytes);
    _crc = crc(_crc, bytes);
    _bytes += bytes.size();
}

void Writer::putRecord(std::string_view tag, std::span<const std::uint8_t> payload) {
    put(framed(tag, payload));
}

void Writer::header(const Header& header) {
    put(bytesOf(headerText(header)));
}

void Writer::beginPage(int number) {
    std::vector<std::uint8_t> payload;
    putU32(payload, static_cast<std::uint32_t>(number));
    putRecord("PAGE", payload);
}

void Writer::endPage(int number) {
    std::vector<std::uint8_t> payload;
    putU32(payload, static_cast<std::uint32_t>(number));
    putRecord("PEND", payload);
    // Counted at the end of a page, so a page begun but not ended is missing from the total in the
    // closing record.
    ++_pages;
}

void Writer::command(std::string_view name) {
    putRecord("CMND", bytesOf(name));
    ++_commands;
}

Writer::Band Writer::compressBand(int firstRow, int rows,
                                  std::span<const std::uint8_t> packedRows) {
    Band band;
    band.firstRow = firstRow;
    band.rows = rows;
    // Length and CRC describe the rows before compression, so a reader can check what it inflates.
    band.rawLength = static_cast<std::uint32_t>(packedRows.size());
    band.rawCrc = crc(0, packedRows);
    // A band is compressed whole, so a whole-buffer compressor does it: at its fastest level it
    // takes a third of zlib's time at zlib's fastest and writes a smaller zlib stream, which any
    // inflater reads. Halftoned rows are noisy, and stronger levels cost far more time than they
    // save. One compressor for each thread, kept for the bands after.
    struct Free {
        void operator()(libdeflate_compressor* compressor) const noexcept {
            libdeflate_free_compressor(compressor);
        }
    };
    thread_local const std::unique_ptr<libdeflate_compressor, Free> compressor(
        libdeflate_alloc_compressor(1));
    if (!compressor) {
        throw std::runtime_error("a raster band could not be compressed");
    }
    // The bound is the worst case for this input, so the buffer is large enough even for rows that
    // do not shrink.
    band.compressed.resize(libdeflate_zlib_compress_bound(compressor.get(), packedRows.size()));
    const std::size_t size =
        libdeflate_zlib_compress(compressor.get(), packedRows.data(), packedRows.size(),
                                 band.compressed.data(), band.compressed.size());
    if (size == 0) {
        throw std::runtime_error("a raster band could not be compressed");
    }
    // Cuts off the unused tail, which bandRecord would otherwise copy into the stream.
    band.compressed.resize(size);
    return band;
}

// The fixed fields take 4 bytes for plate, slot and padding and 16 for the four numbers, 20 in
// all. The compressed length has no field of its own: it is the payload length less 20. The slot
// has one byte, so it must lie in 0..255.
std::vector<std::uint8_t> Writer::bandRecord(Plate plate, int slot, const Band& band) {
    std::vector<std::uint8_t> payload;
    payload.reserve(kBandFixedBytes + band.compressed.size());
    payload.push_back(static_cast<std::uint8_t>(plate));
    payload.push_back(static_cast<std::uint8_t>(slot));
    payload.push_back(0);
    payload.push_back(0);
    putU32(payload, static_cast<std::uint32_t>(band.firstRow));
    putU32(payload, static_cast<std::uint32_t>(band.rows));
    putU32(payload, band.rawLength);
    putU32(payload, band.rawCrc);
    payload.insert(payload.end(), band.compressed.begin(), band.compressed.end());
    return framed("BAND", payload);
}

// Takes a record that is already framed, such as one from bandRecord, and adds it to the stream
// checksum unchanged. Page and command totals do not move here.
void Writer::record(std::span<const std::uint8_t> record) {
    put(record);
}

void Writer::finish() {
    std::vector<std::uint8_t> payload;
    putU32(payload, static_cast<std::uint32_t>(_pages));
    putU32(payload, static_cast<std::uint32_t>(_commands));
    // Count and checksum are copied into the payload before putRecord advances them, so they cover
    // everything before this record. Its payload is 20 bytes and the record 32, so bytesWritten
    // then reads 32 more than the number stored here.
    putU64(payload, _bytes);
    putU32(payload, _crc);
    putRecord("DONE", payload);
}
}  // namespace vesk::engine::prn
