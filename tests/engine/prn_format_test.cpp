// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The print stream format: what the writer puts down the reader gets back, and every kind of
// damage is found.
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "memory_source.h"
#include "output/stream/prn_writer.h"
#include "prn_info/prn_reader.h"

using namespace vesk::engine;

namespace {

// Builds small print streams in memory, reads them back in pieces, and checks the summary, the
// rows handed out and the refusal of damaged or incomplete streams. header(), writePage() and
// stream() make the sample that most tests share: two pages of 10 by 5 dots with a colour and a
// white plate. The expected boxes, counts and row positions follow from that sample, so a change
// to it has to be carried into them.
class Bytes final : public prn::ByteSink {
public:
    void write(std::span<const std::uint8_t> bytes) override {
        data.insert(data.end(), bytes.begin(), bytes.end());
    }

    std::vector<std::uint8_t> data;
};

// Read in small pieces, so a record or the header is never read in one go.
prn::StreamSummary readInPieces(const Bytes& bytes, prn::PlateRows* rows = nullptr) {
    vesk::test::MemorySource source(bytes.data, 7);
    return prn::readStream(source, rows);
}

// Channel names and mapping run in parallel by slot: slot 0 is named C but carries K, and slot 4
// is off and belongs to no plate. The size in millimetres does not match the dots (12.5 mm at 720
// dpi would be about 354, not 10), and the reader accepts that.
prn::Header header(int copies) {
    prn::Header h;
    h.job = "Job\nwith a line break";
    h.printer = "Test printer";
    h.dpiX = 720;
    h.dpiY = 1440;
    h.channels = {"C", "M", "W1", "W2", "LC"};
    h.mapping = {"K", "M", "W", "W", "Off"};
    h.pageWidthMM = 12.5;
    h.pageHeightMM = 2;
    h.widthDots = 10;
    h.heightDots = 5;
    h.plates = {prn::Plate::color, prn::Plate::white};
    h.copies = copies;
    h.levels = 3;
    return h;
}

// One page: K inked in a box from (2, 1) to (6, 3) at level 3, M without ink, the white slots
// inked in row 4 only; two bands for K, one for the others.
void writePage(prn::Writer& writer, int number) {
    // Used for its width and levels only, so the copies given here do not matter.
    const prn::Header h = header(0);
    // Three levels need two bits a dot, so 10 dots take 20 bits, rounded up to 3 bytes.
    const std::size_t rowBytes = prn::packedRowBytes(h.widthDots, h.levels);
    // dotAt is asked with the row's number on the page, not in the band, so a picture split over
    // two bands joins up without a seam.
    const auto rows = [&](int first, int count, auto dotAt) {
        std::vector<std::uint8_t> packed(rowBytes * count);
        std::vector<std::uint8_t> dots(h.widthDots);
        for (int r = 0; r < count; ++r) {
            for (int x = 0; x < h.widthDots; ++x) {
                dots[x] = dotAt(x, first + r);
            }
            prn::packRow(dots, h.levels, std::span(packed).subspan(r * rowBytes, rowBytes));
        }
        return prn::Writer::compressBand(first, count, packed);
    };
    // Five columns by three rows: 15 inked dots, the count the reader is expected to report.
    const auto black = [](int x, int y) { return x >= 2 && x <= 6 && y >= 1 && y <= 3 ? 3 : 0; };
    const auto none = [](int, int) { return 0; };
    // Columns 0, 2, 4, 6 and 8 of row 4, so the inked box runs from (0, 4) to (8, 4).
    const auto white = [](int x, int y) { return y == 4 && x % 2 == 0 ? 1 : 0; };
    writer.beginPage(number);
    writer.record(prn::Writer::bandRecord(prn::Plate::color, 0, rows(0, 2, black)));
    writer.record(prn::Writer::bandRecord(prn::Plate::color, 1, rows(0, 5, none)));
    // Compressed once and written for both white slots: the slot number goes into the record, not
    // into the band.
    const prn::Writer::Band whiteBand = rows(0, 5, white);
    writer.record(prn::Writer::bandRecord(prn::Plate::white, 2, whiteBand));
    // The rest of K arrives after another slot's bands and after a white one. Slots may
    // interleave, while each slot's own rows go from top to bottom.
    writer.record(prn::Writer::bandRecord(prn::Plate::color, 0, rows(2, 3, black)));
    writer.record(prn::Writer::bandRecord(prn::Plate::white, 3, whiteBand));
    writer.endPage(number);
}

Bytes stream() {
    Bytes bytes;
    prn::Writer writer(bytes);
    writer.header(header(2));
    writePage(writer, 1);
    // Lies between the pages, where it must neither count as a page nor disturb the next one.
    writer.command("head_cleaning");
    writePage(writer, 2);
    writer.finish();
    return bytes;
}

TEST(PrnFormatTest, TheReaderGetsBackWhatTheWriterWrote) {
    Bytes bytes = stream();
    const prn::StreamSummary summary = readInPieces(bytes);
    prn::Header expected = header(2);
    // The writer turns the line break into a space, since the header is text made of lines.
    expected.job = "Job with a line break";
    EXPECT_EQ(summary.header, expected);
    EXPECT_EQ(summary.pages, 2);
    EXPECT_EQ(summary.commands, std::vector<std::string>{"head_cleaning"});
    EXPECT_EQ(summary.bytes, bytes.data.size());
    // Two pages of two plates, in the order colour, white, colour, white.
    ASSERT_EQ(summary.plates.size(), 4u);
    const prn::PlateSummary& color = summary.plates[0];
    EXPECT_EQ(color.plate, prn::Plate::color);
    ASSERT_EQ(color.channels.size(), 2u);
    const prn::ChannelSummary& k = color.channels[0];
    EXPECT_EQ(k.ink, "K");
    EXPECT_EQ(k.inkedDots, 15u);
    EXPECT_EQ((std::vector{k.minX, k.minY, k.maxX, k.maxY}), (std::vector{2, 1, 6, 3}));
    EXPECT_EQ(color.channels[1].inkedDots, 0u);
    // The second channel of the white plate, which is slot 3 of the header.
    const prn::ChannelSummary& w = summary.plates[1].channels[1];
    EXPECT_EQ(w.slot, 3);
    EXPECT_EQ((std::vector{w.minX, w.minY, w.maxX, w.maxY}), (std::vector{0, 4, 8, 4}));
    // The same page gives the same checksums in either copy; different plates differ.
    EXPECT_EQ(summary.plates[2].checksum, color.checksum);
    EXPECT_EQ(summary.plates[3].checksum, summary.plates[1].checksum);
    EXPECT_NE(color.checksum, summary.plates[1].checksum);
}

TEST(PrnFormatTest, RowsReachAnImageReaderPlateByPlateInOrder) {
    struct Rows final : prn::PlateRows {
        std::vector<std::string> seen;
        void row(int page, prn::Plate plate, int y, const std::vector<int>& slots,
                 const std::vector<std::span<const std::uint8_t>>& dots) override {
            std::string line =
                std::to_string(page) + std::string(prn::plateName(plate)) + std::to_string(y) + ":";
            for (std::size_t i = 0; i < slots.size(); ++i) {
                // Samples column 2 alone, which is inked in both pictures: it is the left edge of
                // K's box and one of white's even columns.
                line += std::to_string(slots[i]) + "=" + std::to_string(dots[i][2]);
            }
            seen.push_back(line);
        }
    } rows;
    Bytes bytes = stream();
    readInPieces(bytes, &rows);
    // Two pages of two plates of five rows each.
    ASSERT_EQ(rows.seen.size(), 20u);
    // A plate's row comes once every one of its slots has it: the colour rows as soon as both
    // colour slots are in, the white rows with the second white slot.
    EXPECT_EQ(rows.seen[0], "1color0:0=01=0");
    // Reads as page 1, colour, row 1: slot 0 has level 3 and slot 1 has none.
    EXPECT_EQ(rows.seen[1], "1color1:0=31=0");
    EXPECT_EQ(rows.seen[5], "1white0:2=03=0");
    EXPECT_EQ(rows.seen[9], "1white4:2=13=1");
    EXPECT_EQ(rows.seen[19], "2white4:2=13=1");
}

TEST(PrnFormatTest, DamageIsFoundWhereverItIs) {
    const Bytes good = stream();
    // The offset of the first byte after the header: where the end marker starts, plus its five
    // characters.
    const std::size_t headerEnd =
        std::string(good.data.begin(), good.data.end()).find("\nend\n") + 5;
    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        const char* message;
    };
    // The cases go through the layers of checking. Six bytes before headerEnd is the last
    // character of the header's last value, and 40 bytes after it lies within the records. The
    // edited header text still parses, so only the checksum over the whole stream can reveal it.
    const Case cases[] = {
        {"empty", [](auto& d) { d.clear(); }, "the stream is empty"},
        {"not a stream", [](auto& d) { d[3] = 'X'; }, "not a print stream"},
        {"header value", [&](auto& d) { d[headerEnd - 6] = 'Z'; }, "header: \"bits\""},
        {"record byte", [&](auto& d) { d[headerEnd + 40] ^= 1; }, "fails its checksum"},
        {"cut short", [](auto& d) { d.resize(d.size() - 30); }, "ends"},
        {"bytes after the end", [](auto& d) { d.push_back(0); }, "bytes follow the closing record"},
        {"header text edited", [](auto& d) { d[17] = 'X'; }, "closing checksum"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case, so the damage does not add up.
        Bytes bytes = good;
        c.damage(bytes.data);
        try {
            readInPieces(bytes);
            ADD_FAILURE() << "read a damaged stream";
        } catch (const prn::FormatError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(PrnFormatTest, PagesMustBeCompleteAndAsManyAsTheHeaderSays) {
    // Gives "read" or the reader's error text. The writing happens outside the try block, so the
    // writer has to accept these incomplete streams for the reader to be the one that objects.
    const auto read = [](int headerCopies, bool skipBand) {
        Bytes bytes;
        prn::Writer writer(bytes);
        writer.header(header(headerCopies));
        if (skipBand) {
            prn::Header h = header(0);
            // Five blank rows for slot 0 and nothing for the others. Blank rows are not the same
            // as missing ones: a slot without ink must still send its rows.
            std::vector<std::uint8_t> packed(prn::packedRowBytes(h.widthDots, h.levels) * 5);
            writer.beginPage(1);
            writer.record(prn::Writer::bandRecord(prn::Plate::color, 0,
                                                  prn::Writer::compressBand(0, 5, packed)));
            writer.endPage(1);
        } else {
            writePage(writer, 1);
        }
        writer.finish();
        try {
            readInPieces(bytes);
            return std::string("read");
        } catch (const prn::FormatError& error) {
            return std::string(error.what());
        }
    };
    EXPECT_EQ(read(1, false), "read");
    EXPECT_NE(read(2, false).find("the stream holds 1 pages"), std::string::npos);
    // M is the ink of slot 1, the first slot without rows.
    EXPECT_NE(read(1, true).find("lacks rows of channel M"), std::string::npos);
}

TEST(PrnFormatTest, RowsPackUnpackAndCountTheirDropsAtEveryDepth) {
    // Rows shorter than a block of packing, and rows of several blocks and a tail.
    for (const std::size_t width : {13, 203}) {
        for (const int levels : {1, 3, 7, 200}) {
            SCOPED_TRACE(testing::Message() << width << " dots, " << levels << " levels");
            std::vector<std::uint8_t> dots(width);
            std::uint64_t drops = 0;
            for (std::size_t x = 0; x < dots.size(); ++x) {
                // Starts at 1 at every depth, so the check of the first byte's top bits never
                // compares zeros. With 3 levels the dots run 1, 2, 3, 0 and repeat.
                dots[x] = static_cast<std::uint8_t>((x * 5 + 1) % (levels + 1));
                drops += dots[x] != 0 ? 1 : 0;
            }
            // Filled with ones so that bits packRow leaves alone would show. countDots is not told
            // the width, so padding that is not cleared could be counted as dots.
            std::vector<std::uint8_t> packed(prn::packedRowBytes(static_cast<int>(width), levels),
                                             0xff);
            // Rounded up to whole bytes: 13 dots of two bits are 26 bits, which take 4 bytes and
            // leave 6 bits of padding.
            EXPECT_EQ(packed.size(), (width * prn::bitsPerDot(levels) + 7) / 8);
            prn::packRow(dots, levels, packed);
            // The first dot in the first byte's most significant bits.
            EXPECT_EQ(packed[0] >> (8 - prn::bitsPerDot(levels)), dots[0]);
            std::vector<std::uint8_t> back(width);
            prn::unpackRow(packed, levels, back);
            EXPECT_EQ(back, dots);
            EXPECT_EQ(prn::countDots(packed, levels), drops);
        }
    }
}

}  // namespace
