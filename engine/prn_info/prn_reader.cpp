// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "prn_info/prn_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <zlib.h>

namespace vesk::engine::prn {

namespace {

using wire::crc;
using wire::getU32;
using wire::getU64;
using wire::kBandFixedBytes;
using wire::kHeaderEnd;

// Checks a print stream from its first byte to its last, gathers a summary and, when given a
// PlateRows, hands it the page rows in order. StreamReader pulls bytes through Input, which keeps
// the running CRC and offset, reads the text header and then loops over tagged records up to DONE.
// Band payloads wait compressed in their slot's BandRows, and takeRow() inflates them one row at a
// time. A broken rule throws FormatError, so a summary comes back only after the closing record
// has matched.
constexpr std::size_t kMaxHeaderBytes = std::size_t{64} * 1024;
// 256 MiB, which also keeps a payload's size within the 32-bit input count that zlib takes.
constexpr std::uint32_t kMaxRecordPayload = 256u << 20;
constexpr std::uint32_t kMaxInflateRatio = 1032;
constexpr int kMaxDots = 1'000'000;
constexpr int kMaxChannels = 32;
constexpr std::size_t kMaxCommandBytes = 256;

// --- Header text ---

std::vector<std::string_view> words(std::string_view text) {
    // Runs of spaces count as one separator, so "a  b " gives "a" and "b", and an empty text gives
    // an empty list. The views point into the caller's text, which must outlive them.
    std::vector<std::string_view> result;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t begin = text.find_first_not_of(' ', at);
        if (begin == std::string_view::npos) {
            break;
        }
        // The last word has no space after it; find() then returns npos, which min() brings down
        // to the end of the text.
        const std::size_t end = std::min(text.find(' ', begin), text.size());
        result.push_back(text.substr(begin, end - begin));
        at = end;
    }
    return result;
}

// The type of the bounds decides how the text is parsed: int bounds refuse "2.5", double bounds
// accept it. The whole text must be used up, so "600dpi" fails because parsing stops at the "d".
template <typename Number>
Number number(std::string_view key, std::string_view text, Number lo, Number hi) {
    Number value{};
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // Written as !(value >= lo) and not as value < lo, because from_chars accepts "nan" for a
    // double and a NaN makes every ordered comparison false.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !(value >= lo) ||
        !(value <= hi)) {
        throw FormatError("header: \"" + std::string(key) + "\" holds a bad number: \"" +
                          std::string(text) + "\"");
    }
    return value;
}

std::pair<std::string_view, std::string_view> pairOf(std::string_view key, std::string_view value,
                                                     char separator) {
    // With a space as separator there must be exactly two words, however many spaces lie between
    // them. Any other separator splits at its first occurrence: "600x600x1" gives "600" and
    // "600x1", and number() then refuses the second.
    const std::vector<std::string_view> parts =
        separator == ' ' ? words(value) : std::vector<std::string_view>{};
    if (separator == ' ') {
        if (parts.size() != 2) {
            throw FormatError("header: \"" + std::string(key) + "\" needs two numbers");
        }
        return {parts[0], parts[1]};
    }
    const std::size_t at = value.find(separator);
    if (at == std::string_view::npos) {
        throw FormatError("header: \"" + std::string(key) + "\" needs two numbers");
    }
    return {value.substr(0, at), value.substr(at + 1)};
}

// Takes the whole header text, which must end in a newline as readHeader() ensures: without one,
// end + 1 would wrap to 0 and the loop would start over. Keys that are not asked for below are
// kept in the map and ignored.
Header parseHeader(std::string_view text) {
    std::map<std::string, std::string, std::less<>> fields;
    std::size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        if (first) {
            if (line != kMagic) {
                throw FormatError("not a print stream: the first line is not \"" +
                                  std::string(kMagic) + "\"");
            }
            first = false;
            continue;
        }
        if (line == kHeaderEnd) {
            break;
        }
        // The key ends at the first colon, so a value may hold colons of its own.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            throw FormatError("header: a line without a key: \"" + std::string(line) + "\"");
        }
        std::string value(line.substr(colon + 1));
        // One space after the colon belongs to the syntax; further ones stay part of the value.
        if (!value.empty() && value.front() == ' ') {
            value.erase(0, 1);
        }
        // emplace() leaves an existing key alone and reports it, so a repeated key is an error and
        // neither value silently wins.
        if (!fields.emplace(std::string(line.substr(0, colon)), std::move(value)).second) {
            throw FormatError("header: \"" + std::string(line.substr(0, colon)) +
                              "\" is given twice");
        }
    }
    // The returned view points into the map, which no longer changes from here on, so views cut
    // from it stay valid while the header is filled in.
    const auto field = [&](std::string_view key) -> std::string_view {
        const auto found = fields.find(key);
        if (found == fields.end()) {
            throw FormatError("header: \"" + std::string(key) + "\" is missing");
        }
        return found->second;
    };
    Header h;
    h.job = field("job");
    h.printer = field("printer");
    const auto [dpiX, dpiY] = pairOf("resolution", field("resolution"), 'x');
    h.dpiX = number("resolution", dpiX, 1, 100'000);
    h.dpiY = number("resolution", dpiY, 1, 100'000);
    for (std::string_view name : words(field("channels"))) {
        h.channels.emplace_back(name);
    }
    for (std::string_view name : words(field("mapping"))) {
        h.mapping.emplace_back(name);
    }
    // A slot number indexes both lists, and page() looks up mapping by slot unchecked, so they
    // must have the same length.
    if (h.channels.empty() || h.channels.size() > kMaxChannels ||
        h.mapping.size() != h.channels.size()) {
        throw FormatError("header: the channels and their mapping do not match");
    }
    const auto [widthMM, heightMM] = pairOf("page-mm", field("page-mm"), ' ');
    h.pageWidthMM = number("page-mm", widthMM, 0.0, kMaxPageMM);
    h.pageHeightMM = number("page-mm", heightMM, 0.0, kMaxPageMM);
    const auto [width, height] = pairOf("page-dots", field("page-dots"), ' ');
    h.widthDots = number("page-dots", width, 0, kMaxDots);
    h.heightDots = number("page-dots", height, 0, kMaxDots);
    for (std::string_view name : words(field("plates"))) {
        const std::optional<Plate> plate = plateFromName(name);
        // A plate given twice would get two states on each page, and band() could fill just one of
        // them.
        if (!plate || std::find(h.plates.begin(), h.plates.end(), *plate) != h.plates.end()) {
            throw FormatError("header: bad plates: \"" + std::string(field("plates")) + "\"");
        }
        h.plates.push_back(*plate);
    }
    h.copies = number("copies", field("copies"), 0, 100'000);
    // Row code further on relies on this: takeRow() looks at the first byte of a packed row, and a
    // page can open only when copies is above 0. Zero sizes are therefore left to streams without
    // pages.
    if (h.copies > 0 && (h.widthDots == 0 || h.heightDots == 0)) {
        throw FormatError("header: a stream with pages needs a page size in dots");
    }
    h.levels = number("levels", field("levels"), 1, 255);
    // "bits" is optional and follows from "levels", so it is compared and not stored.
    if (fields.count("bits") != 0 && number("bits", field("bits"), 1, 8) != bitsPerDot(h.levels)) {
        throw FormatError("header: \"bits\" does not fit \"levels\"");
    }
    return h;
}

// --- Reading ---

class Input {
public:
    explicit Input(ByteSource& source) : _source(source) {}

    // Exactly out.size() bytes; false at a clean end before the first byte.
    bool read(std::span<std::uint8_t> out, const char* what) {
        // The source may hand over fewer bytes than asked for, and 0 means its end. Checksum and
        // offset move on only after the whole request is filled, so both describe complete reads.
        std::size_t got = 0;
        while (got < out.size()) {
            const std::size_t n = _source.read(out.subspan(got));
            if (n == 0) {
                if (got == 0) {
                    return false;
                }
                throw FormatError(std::string("the stream ends inside ") + what);
            }
            got += n;
        }
        _crc = crc(_crc, out);
        _offset += out.size();
        return true;
    }

    // For places where an end of the stream is an error even before the first byte.
    void need(std::span<std::uint8_t> out, const char* what) {
        if (!read(out, what)) {
            throw FormatError(std::string("the stream ends before ") + what);
        }
    }

    // A record's payload of `length` bytes, the buffer growing with the bytes that arrive: a
    // length the stream does not hold costs no more memory than the bytes that are there.
    void needAll(std::vector<std::uint8_t>& out, std::size_t length, const char* what) {
        // The buffer starts at 1 MiB and at most doubles. A length of 5 MiB is read up to 1, 2, 4
        // and then 5 MiB, so a stream that ends early has cost about twice what it delivered at
        // most, or the first step.
        constexpr std::size_t kFirstStep = std::size_t{1} << 20;
        out.clear();
        while (out.size() < length) {
            const std::size_t at = out.size();
            out.resize(at + std::min(length - at, std::max(kFirstStep, at)));
            if (!read(std::span(out).subspan(at), what)) {
                throw FormatError(std::string("the stream ends ") +
                                  (at == 0 ? "before " : "inside ") + what);
            }
        }
    }

    // Takes a byte from the source without adding it to the checksum or offset, so it belongs
    // after the last read.
    bool atEnd() {
        std::uint8_t byte = 0;
        return _source.read(std::span(&byte, 1)) == 0;
    }

    std::uint32_t crc32() const { return _crc; }
    std::uint64_t offset() const { return _offset; }

private:
    ByteSource& _source;
    std::uint32_t _crc = 0;
    std::uint64_t _offset = 0;
};

// A band as it came: its rows are inflated only when they are taken, one at a time.
struct ReceivedBand {
    // Where the band's record starts in the stream, kept for error messages because the rows may
    // be inflated much later.
    std::uint64_t offset = 0;
    int rows = 0;
    // CRC-32 of the inflated rows, compared once the last of them has been taken.
    std::uint32_t rawCrc = 0;
    std::vector<std::uint8_t> payload;  // the record's payload, the compressed rows after the
                                        // fixed fields
};

// Inflates a slot's bands row by row, so a band never has to be held raw: what a band declares
// costs time to check, never memory.
class BandRows {
public:
    // One inflater serves all bands of a slot and start() resets it for each, which spares setting
    // it up again. If inflateInit fails, the destructor does not run, and there is nothing to end.
    explicit BandRows(std::size_t rowBytes) : _row(rowBytes) {
        if (inflateInit(&_zip) != Z_OK) {
            throw std::bad_alloc();
        }
    }
    BandRows(const BandRows&) = delete;
    BandRows& operator=(const BandRows&) = delete;
    ~BandRows() { inflateEnd(&_zip); }

    void add(ReceivedBand band) {
        // Counts rows over all queued bands: after two bands of 64 rows and 65 calls to next(), 63
        // are waiting.
        _waiting += band.rows;
        _bands.push_back(std::move(band));
    }
    // Rows received and not taken yet.
    int waiting() const { return _waiting; }
    // CRC-32 and length of the rows of every band taken whole.
    std::uint32_t checksum() const { return _total; }
    std::uint64_t bytes() const { return _bytes; }

    // The next row, packed; a band that does not inflate to exactly its rows or fails its raster
    // checksum throws once its data runs out or its last row is taken.
    std::span<const std::uint8_t> next() {
        // No band is open, so the front one is started. There must be one: callers check waiting()
        // first, and band() refuses bands of 0 rows, so _left is above 0 afterwards.
        if (_left == 0) {
            start();
        }
        _zip.next_out = _row.data();
        _zip.avail_out = static_cast<uInt>(_row.size());
        while (_zip.avail_out > 0) {
            const int rc = inflate(&_zip, Z_NO_FLUSH);
            // The end of the compressed data is fine only if it also fills the row. Data that
            // stops short gives Z_BUF_ERROR or Z_STREAM_END with space left, and both end up here,
            // so the loop cannot spin.
            if (rc != Z_OK && !(rc == Z_STREAM_END && _zip.avail_out == 0)) {
                throw FormatError(where() + "a band does not decompress");
            }
        }
        _crc = crc(_crc, _row);
        --_waiting;
        if (--_left == 0) {
            // Nothing may follow the last row.
            std::uint8_t extra = 0;
            _zip.next_out = &extra;
            _zip.avail_out = 1;
            // The spare byte must stay unused. This call also lets zlib read the trailer, which it
            // may not have reached when the last row was filled, and check its own checksum.
            if (inflate(&_zip, Z_NO_FLUSH) != Z_STREAM_END || _zip.avail_out != 1) {
                throw FormatError(where() + "a band does not decompress");
            }
            if (_crc != _bands.front().rawCrc) {
                throw FormatError(where() + "a band fails its raster checksum");
            }
            const std::uint64_t bandBytes =
                _row.size() * static_cast<std::size_t>(_bands.front().rows);
            // Joins the band's CRC to the total as if the rows had been hashed in one run, without
            // a second pass over them. The total starts at 0, the CRC of no bytes, so the first
            // band needs no special case.
            _total = static_cast<std::uint32_t>(
                crc32_combine(_total, _crc, static_cast<z_off_t>(bandBytes)));
            _bytes += bandBytes;
            // Popped last, because the checks above and where() still read the front band. Its
            // compressed data is freed here.
            _bands.pop_front();
        }
        // A view of the one row buffer, which the next call overwrites.
        return _row;
    }

private:
    void start() {
        ReceivedBand& band = _bands.front();
        // Keeps the inflater's memory and drops its position, so each band must be a complete zlib
        // stream of its own.
        if (inflateReset(&_zip) != Z_OK) {
            throw FormatError(where() + "a band does not decompress");
        }
        // band() has refused payloads shorter than the fixed fields, so this cannot wrap.
        const std::size_t size = band.payload.size() - kBandFixedBytes;
        _zip.next_in = band.payload.data() + kBandFixedBytes;
        _zip.avail_in = static_cast<uInt>(size);
        _left = band.rows;
        _crc = 0;
    }

    std::string where() const { return "at byte " + std::to_string(_bands.front().offset) + ": "; }

    z_stream _zip{};
    std::deque<ReceivedBand> _bands;
    std::vector<std::uint8_t> _row;
    int _waiting = 0;
    int _left = 0;
    std::uint32_t _crc = 0;
    std::uint32_t _total = 0;
    std::uint64_t _bytes = 0;
};

// One channel of the open page. nextRow counts rows received and rowsTaken rows inflated; between
// records their difference equals bands->waiting().
struct SlotState {
    int slot = 0;
    int nextRow = 0;
    ChannelSummary summary;
    // Held by pointer because a BandRows can be neither copied nor moved, while slot states are
    // moved into their vector.
    std::unique_ptr<BandRows> bands;
    // The row taken last, unpacked to one byte per dot. Its size stays fixed, since deliver()
    // holds views of it.
    std::vector<std::uint8_t> dots;
    int rowsTaken = 0;
};

struct PlateState {
    Plate plate = Plate::color;
    std::vector<SlotState> slots;
    // Index of the next row to hand to the PlateRows; without one it stays 0.
    int emitted = 0;
};

// Widens the ink box and count by one row. For the dots 0 0 3 0 1 0, x0 is 2, x1 is 4 and the
// count grows by 2. Rows must come in rising y, because maxY is simply overwritten.
void markInk(ChannelSummary& summary, std::span<const std::uint8_t> dots, int y) {
    const auto first = std::find_if(dots.begin(), dots.end(), [](std::uint8_t d) { return d; });
    if (first == dots.end()) {
        return;
    }
    // base() of a reverse iterator points one past the dot it found, hence the - 1. A dot exists,
    // as the search from the front found one.
    const auto last =
        std::find_if(dots.rbegin(), dots.rend(), [](std::uint8_t d) { return d; }).base() - 1;
    const int x0 = static_cast<int>(first - dots.begin());
    const int x1 = static_cast<int>(last - dots.begin());
    // The first inked row sets the box outright, so the values it held before do not enter the
    // minimum.
    if (summary.inkedDots == 0) {
        summary.minX = x0;
        summary.maxX = x1;
        summary.minY = y;
    }
    summary.minX = std::min(summary.minX, x0);
    summary.maxX = std::max(summary.maxX, x1);
    summary.maxY = y;  // rows come top to bottom
    summary.inkedDots += static_cast<std::uint64_t>(
        std::count_if(first, last + 1, [](std::uint8_t d) { return d != 0; }));
}

// Good for one stream: read() moves the summary out at the end. PAGE opens a page, BAND needs an
// open one, PEND closes it, and CMND and DONE must stand outside.
class StreamReader {
public:
    StreamReader(ByteSource& source, PlateRows* rows) : _in(source), _rows(rows) {}

    StreamSummary read() {
        readHeader();
        while (true) {
            std::array<std::uint8_t, 8> head{};
            // Taken before the record's head is read, because the closing record states the CRC
            // and length of everything in front of itself.
            const std::uint32_t crcBefore = _in.crc32();
            const std::uint64_t offsetBefore = _in.offset();
            if (!_in.read(head, "a record")) {
                throw FormatError("the stream ends before its closing record");
            }
            const std::string tag(reinterpret_cast<const char*>(head.data()), 4);
            const std::uint32_t length = getU32(head.data() + 4);
            // Checked before the payload is read, since the length is not yet covered by a
            // verified checksum.
            if (length > kMaxRecordPayload) {
                throw FormatError(where(offsetBefore) + "record \"" + printable(tag) +
                                  "\" is too large");
            }
            std::vector<std::uint8_t> payload;
            _in.needAll(payload, length, "a record");
            std::array<std::uint8_t, 4> check{};
            _in.need(check, "a record checksum");
            // The record's checksum covers tag, length and payload, and is tested before the tag
            // is acted upon.
            const std::uint32_t expected = crc(crc(0, head), payload);
            if (getU32(check.data()) != expected) {
                throw FormatError(where(offsetBefore) + "record \"" + printable(tag) +
                                  "\" fails its checksum");
            }
            if (tag == "DONE") {
                done(payload, crcBefore, offsetBefore);
                // _summary is a member, so a plain return would copy it.
                return std::move(_summary);
            }
            dispatch(tag, payload, offsetBefore);
        }
    }

private:
    static std::string printable(const std::string& tag) {
        std::string text = tag;
        // A byte above 0x7e is replaced whether char is signed or not: as a signed value it is
        // negative and falls below 0x20.
        std::replace_if(
            text.begin(), text.end(), [](char c) { return c < 0x20 || c > 0x7e; }, '?');
        return text;
    }

    static std::string where(std::uint64_t offset) {
        return "at byte " + std::to_string(offset) + ": ";
    }

    void readHeader() {
        std::string text;
        std::uint8_t byte = 0;
        // Read one byte at a time, because the header's length is unknown and a larger read would
        // swallow the start of the first record.
        while (true) {
            if (!_in.read(std::span(&byte, 1), "the header")) {
                throw FormatError(text.empty() ? "the stream is empty"
                                               : "the stream ends inside the header");
            }
            text.push_back(static_cast<char>(byte));
            // Tested once, a byte after the magic's length, so that a foreign file is refused
            // early and not after 64 KiB. parseHeader() still compares the whole first line.
            if (text.size() == kMagic.size() + 1 && text.substr(0, kMagic.size()) != kMagic) {
                throw FormatError("not a print stream: the first line is not \"" +
                                  std::string(kMagic) + "\"");
            }
            if (text.size() > kMaxHeaderBytes) {
                throw FormatError("the header is too long");
            }
            // The newline in front makes the end mark count only as a line of its own, not as the
            // tail of some value.
            const std::string tail = "\n" + std::string(kHeaderEnd) + "\n";
            if (text.size() >= tail.size() &&
                std::string_view(text).substr(text.size() - tail.size()) == tail) {
                break;
            }
        }
        _summary.header = parseHeader(text);
        _rowBytes = packedRowBytes(_summary.header.widthDots, _summary.header.levels);
        if (_rows != nullptr) {
            _rows->started(_summary.header);
        }
    }

    void dispatch(const std::string& tag, std::vector<std::uint8_t>& payload,
                  std::uint64_t offset) {
        if (tag == "PAGE") {
            page(payload, offset);
        } else if (tag == "BAND") {
            band(payload, offset);
        } else if (tag == "PEND") {
            pageEnd(payload, offset);
        } else if (tag == "CMND") {
            // Commands belong between pages and hold 1 to 256 bytes.
            if (_inPage || payload.empty() || payload.size() > kMaxCommandBytes) {
                throw FormatError(where(offset) + "misplaced or malformed command");
            }
            _summary.commands.emplace_back(payload.begin(), payload.end());
        } else {
            // Unknown records are refused, not skipped, although their length would allow it.
            throw FormatError(where(offset) + "unknown record \"" + printable(tag) + "\"");
        }
    }

    void page(const std::vector<std::uint8_t>& payload, std::uint64_t offset) {
        if (payload.size() != 4 || _inPage) {
            throw FormatError(where(offset) + "misplaced or malformed page start");
        }
        const int number = static_cast<int>(getU32(payload.data()));
        // Pages count from 1 and _summary.pages holds those already closed, so after two closed
        // pages only number 3 fits.
        if (number != _summary.pages + 1) {
            throw FormatError(where(offset) + "page " + std::to_string(number) +
                              " is out of order");
        }
        // The header's page size is checked only for the pages it says there are.
        if (number > _summary.header.copies) {
            throw FormatError(where(offset) + "the stream holds more pages than its header says");
        }
        _inPage = true;
        // All row counters, ink boxes and checksums start afresh with each page.
        _plates.clear();
        const Header& h = _summary.header;
        for (Plate plate : h.plates) {
            PlateState state;
            state.plate = plate;
            for (int slot : slotsOfPlate(h, plate)) {
                SlotState slotState;
                slotState.slot = slot;
                slotState.summary.slot = slot;
                slotState.summary.ink = h.mapping[static_cast<std::size_t>(slot)];
                slotState.bands = std::make_unique<BandRows>(_rowBytes);
                slotState.dots.resize(static_cast<std::size_t>(h.widthDots));
                state.slots.push_back(std::move(slotState));
            }
            _plates.push_back(std::move(state));
        }
    }

    void band(std::vector<std::uint8_t>& payload, std::uint64_t offset) {
        if (!_inPage || payload.size() < kBandFixedBytes) {
            throw FormatError(where(offset) + "misplaced or malformed band");
        }
        // Byte 0 is the plate, byte 1 the slot, then first row at 4, row count at 8, raw length at
        // 12 and raw CRC at 16; the compressed rows follow the fixed part. A plate value outside
        // the enum matches no state and is refused below.
        const auto plate = static_cast<Plate>(payload[0]);
        const int slot = payload[1];
        const int firstRow = static_cast<int>(getU32(payload.data() + 4));
        const std::uint32_t rows = getU32(payload.data() + 8);
        const std::uint32_t rawLength = getU32(payload.data() + 12);
        const std::uint32_t rawCrc = getU32(payload.data() + 16);
        PlateState* plateState = nullptr;
        for (PlateState& state : _plates) {
            plateState = state.plate == plate ? &state : plateState;
        }
        SlotState* slotState = nullptr;
        if (plateState != nullptr) {
            for (SlotState& state : plateState->slots) {
                slotState = state.slot == slot ? &state : slotState;
            }
        }
        if (slotState == nullptr) {
            throw FormatError(where(offset) + "a band for a plate or channel the header lacks");
        }
        const int height = _summary.header.heightDots;
        // The order matters: once firstRow equals nextRow it lies between 0 and height, so height
        // - firstRow is not negative and the cast is sound. With 1000 rows and nextRow at 960, a
        // band of 40 passes and one of 64 does not.
        if (firstRow != slotState->nextRow || rows == 0 ||
            rows > static_cast<std::uint32_t>(height - firstRow) || rawLength != rows * _rowBytes) {
            throw FormatError(where(offset) + "a band out of order or of the wrong size");
        }
        // Deflate packs at most 1032 bytes into one: more rows than that cannot be there.
        if (rawLength / kMaxInflateRatio > payload.size() - kBandFixedBytes) {
            throw FormatError(where(offset) + "a band declares more rows than its data holds");
        }
        slotState->nextRow = firstRow + static_cast<int>(rows);
        // Moves the payload away, so everything needed from it has been read above.
        slotState->bands->add({offset, static_cast<int>(rows), rawCrc, std::move(payload)});
        // With nobody to receive rows, slots need not keep in step: each band is inflated at once,
        // for its checks and ink counts.
        if (_rows == nullptr) {
            while (slotState->bands->waiting() > 0) {
                takeRow(*slotState);
            }
            return;
        }
        deliver(*plateState);
    }

    // Inflates a slot's next row and counts it into the slot's ink.
    void takeRow(SlotState& slot) {
        const std::span<const std::uint8_t> packed = slot.bands->next();
        // Most rows of a page carry no ink.
        if (packed.front() == 0 &&
            std::memcmp(packed.data(), packed.data() + 1, packed.size() - 1) == 0) {
            // The row is blank: its first byte is 0 and comparing it with itself shifted by one
            // byte shows all others equal. The dots still hold the previous row, which deliver()
            // would hand out again if they were not cleared.
            std::fill(slot.dots.begin(), slot.dots.end(), 0);
            // Blank rows count too, or the y of later ink would be too small.
            ++slot.rowsTaken;
            return;
        }
        unpackRow(packed, _summary.header.levels, slot.dots);
        markInk(slot.summary, slot.dots, slot.rowsTaken++);
    }

    // Rows go out once every slot of the plate has received them, so a slot that runs ahead
    // keeps only its compressed bands waiting.
    void deliver(PlateState& state) {
        // Both lists are built once per call. The views stay valid and show each new row, since
        // takeRow() rewrites the dots in place.
        std::vector<int> slots;
        std::vector<std::span<const std::uint8_t>> dots;
        for (const SlotState& s : state.slots) {
            slots.push_back(s.slot);
            dots.emplace_back(s.dots);
        }
        // With 128 rows waiting in one slot and 64 in another, 64 go out and 64 of the first stay
        // queued. all_of is true for an empty list, but band() has found a slot in this plate, so
        // the loop ends.
        while (std::all_of(state.slots.begin(), state.slots.end(),
                           [](const SlotState& s) { return s.bands->waiting() > 0; })) {
            for (SlotState& s : state.slots) {
                takeRow(s);
            }
            _rows->row(_summary.pages + 1, state.plate, state.emitted++, slots, dots);
        }
    }

    void pageEnd(const std::vector<std::uint8_t>& payload, std::uint64_t offset) {
        if (!_inPage || payload.size() != 4 ||
            static_cast<int>(getU32(payload.data())) != _summary.pages + 1) {
            throw FormatError(where(offset) + "misplaced or malformed page end");
        }
        for (PlateState& state : _plates) {
            PlateSummary summary;
            summary.page = _summary.pages + 1;
            summary.plate = state.plate;
            bool first = true;
            for (SlotState& slot : state.slots) {
                // A slot with no band at all fails here as well. Once all slots have full height,
                // band() has also had every row inflated, so the sums read below cover the whole
                // page.
                if (slot.nextRow != _summary.header.heightDots) {
                    throw FormatError(where(offset) + "page " + std::to_string(summary.page) +
                                      " lacks rows of channel " + slot.summary.ink);
                }
                // The plate's checksum is that of its slots' packed rows laid end to end in slot
                // list order, so changing that order changes the result.
                summary.checksum = first ? slot.bands->checksum()
                                         : static_cast<std::uint32_t>(crc32_combine(
                                               summary.checksum, slot.bands->checksum(),
                                               static_cast<z_off_t>(slot.bands->bytes())));
                first = false;
                summary.channels.push_back(slot.summary);
            }
            _summary.plates.push_back(std::move(summary));
        }
        _inPage = false;
        // Raised last, because the checks and summaries above name the open page as pages + 1.
        ++_summary.pages;
    }

    void done(const std::vector<std::uint8_t>& payload, std::uint32_t crcBefore,
              std::uint64_t offsetBefore) {
        if (_inPage || payload.size() != 20) {
            throw FormatError(where(offsetBefore) + "misplaced or malformed closing record");
        }
        // The pages read, the closing record and the header must agree on the count. This catches
        // a stream closed early, which page() cannot notice.
        if (static_cast<int>(getU32(payload.data())) != _summary.pages ||
            getU32(payload.data() + 4) != _summary.commands.size() ||
            _summary.pages != _summary.header.copies) {
            throw FormatError("the stream holds " + std::to_string(_summary.pages) +
                              " pages; its header and closing record say otherwise");
        }
        // Both values stop short of this record, which could not contain its own CRC; its bytes
        // are covered by the record checksum tested in read().
        if (getU64(payload.data() + 8) != offsetBefore ||
            getU32(payload.data() + 16) != crcBefore) {
            throw FormatError("the stream fails its closing checksum");
        }
        if (!_in.atEnd()) {
            throw FormatError("bytes follow the closing record");
        }
        // Includes the closing record, which takes 8 + 20 + 4 bytes: one that starts at byte 1000
        // gives 1032.
        _summary.bytes = _in.offset();
    }

    Input _in;
    // Not owned, and null when only the checks and the summary are wanted.
    PlateRows* _rows;
    StreamSummary _summary;
    // Bytes in one packed row, set by readHeader() and the same for every slot.
    std::size_t _rowBytes = 0;
    bool _inPage = false;
    std::vector<PlateState> _plates;
};

}  // namespace

// Rows reach the PlateRows while the stream is still being read, so a FormatError can follow rows
// already delivered; they count as good only once this returns.
StreamSummary readStream(ByteSource& source, PlateRows* rows) {
    return StreamReader(source, rows).read();
}

}  // namespace vesk::engine::prn
