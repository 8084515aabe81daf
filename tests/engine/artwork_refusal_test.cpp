// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Artwork the engine cannot take is refused with the reason its decoder gave and the name of the
// file, from small files made here that show each way a decoder words its failure; a picture
// its decoder takes imports whichever way its rows are stored.
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <vips/vips.h>
#include <zlib.h>

#include "base/engine_error.h"
#include "imaging/image_library.h"
#include "project/page_builder.h"
#include "project/work_folder.h"
#include "project_test_support.h"

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

void putBig32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void putChunk(Bytes& out, const char* type, const Bytes& data) {
    putBig32(out, static_cast<std::uint32_t>(data.size()));
    Bytes typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    putBig32(out, static_cast<std::uint32_t>(crc32(0, typed.data(), typed.size())));
}

struct PngHeader {
    std::uint32_t side = 8;
    std::uint8_t depth = 8;
    std::uint8_t colourType = 0;
    std::uint8_t interlace = 0;
};

// A PNG of side × side whose chunks all carry their checksums, with `rows` (filter bytes
// included) deflated as its one IDAT, and `palette` as its PLTE where given.
fs::path writePng(const fs::path& file, PngHeader header, const Bytes& rows,
                  const Bytes& palette = {}) {
    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes ihdr;
    putBig32(ihdr, header.side);
    putBig32(ihdr, header.side);
    ihdr.insert(ihdr.end(), {header.depth, header.colourType, 0, 0, header.interlace});
    putChunk(out, "IHDR", ihdr);
    if (!palette.empty()) {
        putChunk(out, "PLTE", palette);
    }
    uLongf deflatedSize = compressBound(static_cast<uLong>(rows.size()));
    Bytes deflated(deflatedSize);
    compress(deflated.data(), &deflatedSize, rows.data(), static_cast<uLong>(rows.size()));
    deflated.resize(deflatedSize);
    putChunk(out, "IDAT", deflated);
    putChunk(out, "IEND", {});
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return file;
}

// Rows of side × side one-byte samples, `sample(x, y)` each, with filter bytes of 0.
template <typename Sample>
Bytes plainRows(std::uint32_t side, Sample sample) {
    Bytes rows;
    for (std::uint32_t y = 0; y < side; ++y) {
        rows.push_back(0);
        for (std::uint32_t x = 0; x < side; ++x) {
            rows.push_back(sample(x, y));
        }
    }
    return rows;
}

// The same samples as the seven passes of an interlaced PNG store them.
template <typename Sample>
Bytes interlacedRows(std::uint32_t side, Sample sample) {
    constexpr std::uint32_t kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    Bytes rows;
    for (const auto& [left, top, across, down] : kPasses) {
        if (left >= side || top >= side) {
            continue;
        }
        for (std::uint32_t y = top; y < side; y += down) {
            rows.push_back(0);
            for (std::uint32_t x = left; x < side; x += across) {
                rows.push_back(sample(x, y));
            }
        }
    }
    return rows;
}

void putLittle(Bytes& out, std::uint32_t value, int bytes) {
    for (int at = 0; at < bytes; ++at) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * at)));
    }
}

// A TIFF of old-style JPEG compression (6) with 2 × 2 subsampled colour, which the decoder does
// not take, and a tag numbered 0 of no known type, which libtiff skips with a complaint of its
// own before the decoder says why it refuses the file.
fs::path writeOldStyleJpegTiff(const fs::path& file) {
    constexpr std::uint32_t kSide = 16;
    struct Entry {
        std::uint16_t tag;
        std::uint16_t type;
        std::uint32_t value;
    };
    const std::vector<Entry> entries = {
        {0, 0, 0},   {256, 3, kSide}, {257, 3, kSide}, {258, 3, 8},     {259, 3, 6},
        {262, 3, 6}, {273, 4, 8},     {277, 3, 3},     {278, 3, kSide}, {279, 4, 64},
        {512, 3, 1}, {519, 4, 8},     {520, 4, 8},     {521, 4, 8},
    };
    Bytes out{'I', 'I', 42, 0};
    putLittle(out, 8 + 64, 4);
    out.resize(out.size() + 64, 0);  // the strip, never decoded
    putLittle(out, static_cast<std::uint32_t>(entries.size()), 2);
    for (const Entry& entry : entries) {
        putLittle(out, entry.tag, 2);
        putLittle(out, entry.type, 2);
        putLittle(out, 1, 4);
        putLittle(out, entry.value, 4);
    }
    putLittle(out, 0, 4);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return file;
}

class ArtworkRefusalTest : public testing::Test {
protected:
    void SetUp() override { engine::imaging::requireImageLibrary(); }

    std::string refusalOf(const fs::path& file) const {
        try {
            engine::PageBuilder::discard(
                builder.importImage(file, engine::imaging::neverStopped()));
        } catch (const engine::EngineError& error) {
            return error.what();
        }
        return "imported";
    }

    ProjectRoots roots;
    const engine::ProjectLimits limits{};
    engine::WorkFolder work{roots.cache};
    const engine::PageBuilder builder{work, limits};
};

TEST_F(ArtworkRefusalTest, ARefusalSaysWhyAndOfWhichFile) {
    const auto ramp = [](std::uint32_t x, std::uint32_t) { return static_cast<std::uint8_t>(x); };
    const struct {
        const char* name;
        fs::path file;
        std::string refusal;
    } cases[] = {
        {"colour type 1",
         writePng(roots.files / "type1.png", {.colourType = 1}, plainRows(8, ramp)),
         "The image could not be read: Invalid color type in IHDR: type1.png"},
        {"depth 3", writePng(roots.files / "depth3.png", {.depth = 3}, plainRows(8, ramp)),
         "The image could not be read: Invalid bit depth in IHDR: depth3.png"},
        {"palette missing",
         writePng(roots.files / "no-palette.png", {.colourType = 3}, plainRows(8, ramp)),
         "The image could not be read: IDAT: Missing PLTE before IDAT: no-palette.png"},
        {"old-style JPEG TIFF", writeOldStyleJpegTiff(roots.files / "old-jpeg.tif"),
         "The image could not be read: tiff2vips: subsampled images not supported: old-jpeg.tif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusalOf(c.file), c.refusal);
    }
    EXPECT_TRUE(!fs::exists(work.path()) || fs::is_empty(work.path()));
}

// Palette indices past the palette decode as black, whether the rows are stored in order or
// interlaced: one picture, one verdict.
TEST_F(ArtworkRefusalTest, IndicesPastThePaletteImportWhicheverWayTheRowsAreStored) {
    const Bytes palette{255, 0, 0, 0, 255, 0};
    const auto index = [](std::uint32_t x, std::uint32_t y) {
        return static_cast<std::uint8_t>((x + y) % 4);
    };
    const fs::path plain =
        writePng(roots.files / "plain.png", {.colourType = 3}, plainRows(8, index), palette);
    const fs::path interlaced =
        writePng(roots.files / "interlaced.png", {.colourType = 3, .interlace = 1},
                 interlacedRows(8, index), palette);
    const engine::ProjectPage fromPlain =
        builder.importImage(plain, engine::imaging::neverStopped());
    const engine::ProjectPage fromInterlaced =
        builder.importImage(interlaced, engine::imaging::neverStopped());
    EXPECT_EQ(fromInterlaced.artwork, fromPlain.artwork);
    const auto pixels = [](const fs::path& file) {
        engine::imaging::Image image;
        *image.out() = vips_image_new_from_file(file.c_str(), nullptr);
        EXPECT_NE(image.get(), nullptr);
        std::size_t size = 0;
        void* memory = vips_image_write_to_memory(image.get(), &size);
        Bytes samples(static_cast<std::uint8_t*>(memory),
                      static_cast<std::uint8_t*>(memory) + size);
        g_free(memory);
        return samples;
    };
    EXPECT_EQ(pixels(fromInterlaced.artworkFile), pixels(fromPlain.artworkFile));
    engine::PageBuilder::discard(fromPlain);
    engine::PageBuilder::discard(fromInterlaced);
}

}  // namespace
}  // namespace vesk::test
