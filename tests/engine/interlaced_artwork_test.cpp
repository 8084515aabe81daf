// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Interlaced PNG artwork: kept with its rows in order, so that every later read of it streams,
// the same picture and chunks as imported, checked as it is written; putting it in order stops
// at the stop hook, is refused up front without the room it takes, and says why a write or the
// source fell short.
#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <png.h>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <vips/vips.h>
#include <zlib.h>

#include <QByteArray>

#include "base/engine_error.h"
#include "imaging/artwork_imaging.h"
#include "imaging/growing_file.h"
#include "imaging/image_library.h"
#include "imaging/png_deinterlacer.h"
#include "project/page_builder.h"
#include "project/work_folder.h"
#include "project_test_support.h"

namespace {

std::atomic<long> rowsRead{0};

}  // namespace

// Counted on their way to libpng, whoever decodes.
extern "C" void png_read_row(png_structp png, png_bytep row, png_bytep display) {
    static auto* const real = reinterpret_cast<void (*)(png_structp, png_bytep, png_bytep)>(
        dlsym(RTLD_NEXT, "png_read_row"));
    ++rowsRead;
    real(png, row, display);
}

namespace vesk::test {
namespace {

namespace fs = std::filesystem;

struct PngKind {
    const char* name;
    int width;
    int height;
    int bands;
    VipsBandFormat format;
    VipsInterpretation interpretation;
    int bitDepth;
    bool palette = false;
};

constexpr PngKind kKinds[] = {
    {"rgba8", 37, 29, 4, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 8},
    {"rgb8", 64, 48, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 8},
    {"rgb16", 20, 13, 3, VIPS_FORMAT_USHORT, VIPS_INTERPRETATION_RGB16, 16},
    {"palette-alpha8", 45, 23, 4, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 8, true},
    {"grey-alpha8", 9, 41, 2, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_B_W, 8},
    {"grey16", 17, 19, 1, VIPS_FORMAT_USHORT, VIPS_INTERPRETATION_GREY16, 16},
    {"grey1", 35, 11, 1, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_B_W, 1},
    {"one-pixel", 1, 1, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 8},
    {"three-by-two", 3, 2, 4, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 8},
};

// Noise, so that every pass holds pixels of its own, at 600 dpi, with a text chunk before the
// pixels (compressed) and one after them, and for colour an ICC profile.
fs::path writeInterlaced(const fs::path& file, const PngKind& kind) {
    const std::size_t sampleBytes = kind.format == VIPS_FORMAT_USHORT ? 2 : 1;
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(kind.width) * kind.height *
                                      kind.bands * sampleBytes);
    std::mt19937 random(static_cast<unsigned>(kind.width * 131 + kind.height));
    for (auto& sample : samples) {
        sample = static_cast<std::uint8_t>(random());
    }
    engine::imaging::Image memory;
    *memory.out() = vips_image_new_from_memory_copy(samples.data(), samples.size(), kind.width,
                                                    kind.height, kind.bands, kind.format);
    engine::imaging::Image typed;
    EXPECT_EQ(vips_copy(memory.get(), typed.out(), "interpretation", kind.interpretation, "xres",
                        600 / 25.4, "yres", 600 / 25.4, nullptr),
              0);
    vips_image_set_string(typed.get(), "png-comment-0-Title", kind.name);
    EXPECT_EQ(vips_pngsave(typed.get(), file.c_str(), "interlace", TRUE, "bitdepth", kind.bitDepth,
                           "palette", kind.palette, "profile", kind.bands >= 3 ? "srgb" : "none",
                           nullptr),
              0)
        << engine::imaging::takeLibraryError();
    std::string png = readText(file);
    std::string after;
    detail::putChunk(after, "tEXt", std::string("Comment\0after the pixels", 24));
    png.insert(png.size() - 12, after);
    writeText(file, png);
    return file;
}

// The file's chunks in order, each its type and data, the pixel data as one entry "IDAT" and
// IHDR without its interlace method.
std::vector<std::string> chunksOf(const fs::path& file) {
    const std::string png = readText(file);
    std::vector<std::string> chunks;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(png[at + i]); };
        const std::size_t length = std::size_t{byte(0)} << 24 | std::size_t{byte(1)} << 16 |
                                   std::size_t{byte(2)} << 8 | std::size_t{byte(3)};
        const std::string type = png.substr(at + 4, 4);
        std::string data = png.substr(at + 8, length);
        at += 12 + length;
        if (type == "IHDR") {
            data.pop_back();
        }
        if (type != "IDAT") {
            chunks.push_back(type + data);
        } else if (chunks.empty() || chunks.back() != "IDAT") {
            chunks.emplace_back("IDAT");
        }
    }
    return chunks;
}

std::vector<std::string> chunkTypesOf(const fs::path& file) {
    std::vector<std::string> types;
    for (const std::string& chunk : chunksOf(file)) {
        types.push_back(chunk.substr(0, 4));
    }
    return types;
}

std::vector<std::uint8_t> pixelsOf(const fs::path& file) {
    engine::imaging::Image image;
    *image.out() = vips_image_new_from_file(file.c_str(), nullptr);
    std::size_t length = 0;
    void* data =
        image.get() == nullptr ? nullptr : vips_image_write_to_memory(image.get(), &length);
    std::vector<std::uint8_t> pixels(static_cast<std::uint8_t*>(data),
                                     static_cast<std::uint8_t*>(data) + length);
    g_free(data);
    return pixels;
}

class InterlacedArtworkTest : public testing::Test {
protected:
    void SetUp() override { engine::imaging::requireImageLibrary(); }

    std::vector<fs::path> workFiles() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(work.path())) {
            if (entry.is_regular_file()) {
                found.push_back(entry.path());
            }
        }
        return found;
    }

    ProjectRoots roots;
    const engine::ProjectLimits limits{};
    engine::WorkFolder work{roots.cache};
    const engine::PageBuilder builder{work, limits};
};

TEST_F(InterlacedArtworkTest, ImportAndOpenKeepThePictureWithItsRowsInOrder) {
    for (const PngKind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        const fs::path source =
            writeInterlaced(roots.files / (std::string(kind.name) + ".png"), kind);
        ASSERT_TRUE(engine::imaging::isInterlacedPng(source));
        const std::vector<std::string> colour = {"IHDR", "iCCP", "pHYs", "zTXt",
                                                 "IDAT", "tEXt", "IEND"};
        const std::vector<std::string> palette = {"IHDR", "iCCP", "PLTE", "tRNS", "pHYs",
                                                  "zTXt", "IDAT", "tEXt", "IEND"};
        const std::vector<std::string> grey = {"IHDR", "pHYs", "zTXt", "IDAT", "tEXt", "IEND"};
        ASSERT_EQ(chunkTypesOf(source), kind.palette ? palette : kind.bands >= 3 ? colour : grey);
        const engine::ProjectPage imported =
            builder.importImage(source, engine::imaging::neverStopped());
        EXPECT_FALSE(engine::imaging::isInterlacedPng(imported.artworkFile));
        EXPECT_EQ(imported.artwork, (engine::ArtworkInfo{"png", kind.width, kind.height}));
        EXPECT_EQ(pixelsOf(imported.artworkFile), pixelsOf(source));
        EXPECT_EQ(chunksOf(imported.artworkFile), chunksOf(source));
        // The resolution chunk came along.
        EXPECT_EQ(imported.extent.widthMM,
                  engine::ArtworkImaging::extentOf(source, imported.artwork).widthMM);
        EXPECT_NEAR(imported.extent.widthMM, kind.width * 25.4 / 600, 1e-3);

        // A page of a project saved before is put in order when it is opened.
        engine::ProjectPage opened;
        opened.name = kind.name;
        opened.artwork = imported.artwork;
        opened.artworkFile = work.newArtworkPath("png");
        fs::copy_file(source, opened.artworkFile);
        builder.adopt(opened, engine::imaging::neverStopped());
        EXPECT_FALSE(engine::imaging::isInterlacedPng(opened.artworkFile));
        EXPECT_EQ(pixelsOf(opened.artworkFile), pixelsOf(source));
        engine::PageBuilder::discard(imported);
        engine::PageBuilder::discard(opened);
    }
    EXPECT_EQ(workFiles(), std::vector<fs::path>{});
}

// The check reads the rows in order while they are written: what it makes is what a check of
// the same picture stored plain makes, the proof's input kept under the CRC of the file.
TEST_F(InterlacedArtworkTest, TheCheckOfRowsPutInOrderMakesWhatAPlainFileGives) {
    // Wider than the proof, so its input is kept.
    const fs::path interlaced = writeRampPng(roots.files / "ramp-interlaced.png", 2100, 300, 3, 8,
                                             /*interlaced=*/true);
    const fs::path plain =
        writeRampPng(roots.files / "ramp.png", 2100, 300, 3, 8, /*interlaced=*/false);
    const engine::ProjectPage fromInterlaced =
        builder.importImage(interlaced, engine::imaging::neverStopped());
    const engine::ProjectPage fromPlain =
        builder.importImage(plain, engine::imaging::neverStopped());
    ASSERT_TRUE(fromInterlaced.artworkCrc);
    EXPECT_EQ(readText(fromInterlaced.thumbnailFile), readText(fromPlain.thumbnailFile));
    const fs::path kept = engine::ArtworkImaging::keptProofInputFile(fromInterlaced.artworkFile,
                                                                     *fromInterlaced.artworkCrc);
    EXPECT_EQ(pixelsOf(kept), pixelsOf(engine::ArtworkImaging::keptProofInputFile(
                                  fromPlain.artworkFile, *fromPlain.artworkCrc)));
    engine::PageBuilder::discard(fromInterlaced);
    engine::PageBuilder::discard(fromPlain);
    EXPECT_EQ(workFiles(), std::vector<fs::path>{});
}

// A file read while it is written: the reader starts before the file exists and waits for
// each part; a writing that ends short ends the read with a failure, never a wait.
TEST_F(InterlacedArtworkTest, AFileIsReadAsItIsWritten) {
    const fs::path source = writeRampPng(roots.files / "ramp.png", 300, 200, 4, 8, false);
    const std::string png = readText(source);
    const std::vector<std::uint8_t> whole = engine::ArtworkImaging::decodeWhole(
        source, engine::PageBuilder::kThumbnailSide, engine::imaging::neverStopped());
    const struct {
        const char* name;
        std::size_t bytes;
        bool whole;
        bool decodes;
    } cases[] = {
        {"written whole", png.size(), true, true},
        {"writing failed", png.size() / 2, false, false},
        {"ended early", png.size() / 2, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = roots.files / "being-written.png";
        engine::imaging::GrowingFile growing(target);
        std::vector<std::uint8_t> thumbnail;
        std::string failure;
        std::thread reader([&] {
            try {
                thumbnail = engine::ArtworkImaging::decodeWhileWritten(
                    growing, engine::PageBuilder::kThumbnailSide, engine::imaging::neverStopped(),
                    {});
            } catch (const engine::EngineError& error) {
                failure = error.what();
            }
        });
        std::ofstream out(target, std::ios::binary);
        for (std::size_t at = 0; at < c.bytes; at += 997) {
            out.write(png.data() + at,
                      static_cast<std::streamsize>(std::min<std::size_t>(997, c.bytes - at)));
            out.flush();
            growing.grew(static_cast<std::uint64_t>(out.tellp()));
        }
        growing.ended(c.whole);
        reader.join();
        if (c.decodes) {
            EXPECT_EQ(thumbnail, whole) << failure;
        } else {
            EXPECT_TRUE(failure.starts_with("The image could not be")) << failure;
        }
        fs::remove(target);
    }
}

// Source pixels that do not inflate, under chunk checksums that hold: the import gives the
// reason reading the source met, not the one its check met in the half-written file.
TEST_F(InterlacedArtworkTest, PixelsThatDoNotInflateAreRefusedWithTheSourcesReason) {
    std::string png = readText(writeInterlaced(roots.files / "whole.png", kKinds[1]));
    // The last chunk of pixel data ends with the stream's own checksum.
    const std::size_t idat = png.rfind("IDAT");
    ASSERT_NE(idat, std::string::npos);
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(png[i]); };
    const std::size_t length = std::size_t{byte(idat - 4)} << 24 |
                               std::size_t{byte(idat - 3)} << 16 |
                               std::size_t{byte(idat - 2)} << 8 | std::size_t{byte(idat - 1)};
    // That checksum no longer matches the pixels.
    png[idat + 4 + length - 1] = static_cast<char>(byte(idat + 4 + length - 1) ^ 0x5A);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + idat), 4 + length);
    for (int i = 0; i < 4; ++i) {
        png[idat + 4 + length + i] = static_cast<char>(crc >> (24 - 8 * i));
    }
    writeText(roots.files / "bad.png", png);
    try {
        builder.importImage(roots.files / "bad.png", engine::imaging::neverStopped());
        ADD_FAILURE() << "imported";
    } catch (const engine::EngineError& error) {
        EXPECT_STREQ(error.what(),
                     "The image could not be decoded whole: IDAT: incorrect data check: bad.png");
    }
    EXPECT_EQ(workFiles(), std::vector<fs::path>{});
}

// Asked before every row, the stop hook ends the work at the call that answers true, with
// nothing left behind.
TEST_F(InterlacedArtworkTest, PuttingRowsInOrderEndsAtTheStopHook) {
    const PngKind kind{"large", 300, 200, 4, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 8};
    const fs::path source = writeInterlaced(roots.files / "large.png", kind);
    // Asked once up front, then for the 275 rows of the passes before the last, which fill in
    // the even rows, and for the 200 of the image as they are written.
    for (const int stopAt : {1, 2, 200, 277, 476}) {
        SCOPED_TRACE(stopAt);
        int asked = 0;
        const fs::path target = work.newArtworkPath("png");
        try {
            engine::imaging::deinterlacePng(source, target, UINT64_MAX,
                                            [&] { return ++asked >= stopAt; });
            ADD_FAILURE() << "not stopped";
        } catch (const engine::imaging::PngDeinterlaceError& error) {
            EXPECT_TRUE(error.stopped()) << error.what();
        }
        EXPECT_EQ(asked, stopAt);
        EXPECT_EQ(workFiles(), std::vector<fs::path>{});
    }

    // An import whose stop is already asked for ends with the cancellation.
    const std::atomic<bool> cancelled{true};
    try {
        builder.importImage(source, cancelled);
        ADD_FAILURE() << "imported";
    } catch (const engine::EngineError& error) {
        EXPECT_STREQ(error.what(), "The document load was cancelled.");
    }
    EXPECT_EQ(workFiles(), std::vector<fs::path>{});
}

// Work told to stop before it starts decodes next to nothing: the stop is asked wherever the
// decoder is asked for pixels, not only once a piece of the result is done.
TEST_F(InterlacedArtworkTest, DecodesToldToStopReadNextToNoRows) {
    const fs::path flat = writeFlatPng(roots.files / "tall.png", 2048, 16384);
    const std::atomic<bool> cancelled{true};
    const struct {
        const char* name;
        std::function<void()> decode;
    } roads[] = {
        {"thumbnail", [&] { engine::ArtworkImaging::renderPng(flat, 256, cancelled); }},
        {"whole",
         [&] {
             engine::ArtworkImaging::decodeWhole(flat, engine::PageBuilder::kThumbnailSide,
                                                 cancelled);
         }},
    };
    for (const auto& [name, decode] : roads) {
        SCOPED_TRACE(name);
        rowsRead = 0;
        try {
            decode();
            ADD_FAILURE() << "not stopped";
        } catch (const engine::EngineError& error) {
            EXPECT_STREQ(error.what(), "The document load was cancelled.");
        }
        EXPECT_LT(rowsRead.load(), 256);
    }
}

// A decoder that takes the file whole in one call cannot be stopped halfway and holds every
// pixel: such artwork is imported only up to a size whose decode ends within moments.
TEST_F(InterlacedArtworkTest, WebPOverTheWholeDecodeBudgetIsRefusedWithWhatToDo) {
    engine::imaging::Image black;
    ASSERT_EQ(vips_black(black.out(), 64, 32, "bands", 3, nullptr), 0);
    const fs::path webp = roots.files / "wide.webp";
    ASSERT_EQ(vips_webpsave(black.get(), webp.c_str(), nullptr), 0);
    engine::ProjectLimits small;
    small.wholeDecodePixels = 2047;
    try {
        engine::PageBuilder(work, small).importImage(webp, engine::imaging::neverStopped());
        ADD_FAILURE() << "imported";
    } catch (const engine::EngineError& error) {
        EXPECT_STREQ(error.what(),
                     "The artwork cannot be imported: WebP images are decoded whole in one go, "
                     "so they are imported up to 2047 pixels and this one has 2048; save it as "
                     "PNG or TIFF and import that.");
    }
    small.wholeDecodePixels = 2048;
    const engine::ProjectPage page =
        engine::PageBuilder(work, small).importImage(webp, engine::imaging::neverStopped());
    EXPECT_EQ(page.artwork, (engine::ArtworkInfo{"webp", 64, 32}));
}

// A TIFF strip or tile is decoded whole in one call, compressed or not: such pieces are held
// to the same budget, and the picture stored in smaller ones imports.
TEST_F(InterlacedArtworkTest, TiffPiecesOverTheWholeDecodeBudgetAreRefusedWithWhatToDo) {
    engine::imaging::Image black;
    ASSERT_EQ(vips_black(black.out(), 64, 32, "bands", 3, nullptr), 0);
    engine::ProjectLimits small;
    small.wholeDecodePixels = 2047;
    constexpr auto kDeflate = VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE;
    constexpr auto kNone = VIPS_FOREIGN_TIFF_COMPRESSION_NONE;
    const struct {
        const char* name;
        VipsForeignTiffCompression compression;
        bool tiled;
        int pieceSide;
        const char* refusal;
    } cases[] = {
        {"one-tile", kDeflate, true, 64,
         "The artwork cannot be imported: TIFF images are decoded a strip or tile at a time, "
         "each whole in one go, so a strip or tile may hold up to 2047 pixels and this one's "
         "hold 4096; save it as PNG, or as TIFF in smaller strips or tiles, and import that."},
        {"small-tiles", kDeflate, true, 16, nullptr},
        {"one-strip", kDeflate, false, 32,
         "The artwork cannot be imported: TIFF images are decoded a strip or tile at a time, "
         "each whole in one go, so a strip or tile may hold up to 2047 pixels and this one's "
         "hold 2048; save it as PNG, or as TIFF in smaller strips or tiles, and import that."},
        {"uncompressed-tile", kNone, true, 64,
         "The artwork cannot be imported: TIFF images are decoded a strip or tile at a time, "
         "each whole in one go, so a strip or tile may hold up to 2047 pixels and this one's "
         "hold 4096; save it as PNG, or as TIFF in smaller strips or tiles, and import that."},
        {"uncompressed-strip", kNone, false, 32,
         "The artwork cannot be imported: TIFF images are decoded a strip or tile at a time, "
         "each whole in one go, so a strip or tile may hold up to 2047 pixels and this one's "
         "hold 2048; save it as PNG, or as TIFF in smaller strips or tiles, and import that."},
        {"small-uncompressed-strips", kNone, false, 16, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path tiff = roots.files / (std::string(c.name) + ".tif");
        ASSERT_EQ(
            vips_tiffsave(black.get(), tiff.c_str(), "compression", c.compression, "tile", c.tiled,
                          "tile_width", c.pieceSide, "tile_height", c.pieceSide, nullptr),
            0);
        try {
            const engine::ProjectPage page =
                engine::PageBuilder(work, small).importImage(tiff, engine::imaging::neverStopped());
            EXPECT_EQ(c.refusal, nullptr) << "imported";
            EXPECT_EQ(page.artwork, (engine::ArtworkInfo{"tiff", 64, 32}));
        } catch (const engine::EngineError& error) {
            ASSERT_NE(c.refusal, nullptr) << error.what();
            EXPECT_STREQ(error.what(), c.refusal);
        }
    }
}

// A page of a project or a recovery package is held to the same budget as an import, whether
// its artwork was checked before (it has a CRC) or not: its strips are decoded as they would be.
TEST_F(InterlacedArtworkTest, TiffPiecesOverTheWholeDecodeBudgetAreRefusedWhenAPageIsOpened) {
    engine::imaging::Image black;
    ASSERT_EQ(vips_black(black.out(), 64, 32, nullptr), 0);
    const fs::path tiff = roots.files / "one-strip.tif";
    ASSERT_EQ(vips_tiffsave(black.get(), tiff.c_str(), "compression",
                            VIPS_FOREIGN_TIFF_COMPRESSION_NONE, nullptr),
              0);
    const engine::ProjectPage imported = builder.importImage(tiff, engine::imaging::neverStopped());
    ASSERT_TRUE(imported.artworkCrc);
    engine::ProjectLimits small;
    small.wholeDecodePixels = 2047;
    for (const bool checkedBefore : {true, false}) {
        SCOPED_TRACE(checkedBefore ? "checked before" : "not checked before");
        engine::ProjectPage opened;
        opened.name = "strip";
        opened.artwork = imported.artwork;
        opened.artworkFile = work.newArtworkPath("tiff");
        fs::copy_file(imported.artworkFile, opened.artworkFile);
        if (checkedBefore) {
            opened.artworkCrc = imported.artworkCrc;
        }
        try {
            engine::PageBuilder(work, small).adopt(opened, engine::imaging::neverStopped());
            ADD_FAILURE() << "opened";
        } catch (const engine::EngineError& error) {
            EXPECT_STREQ(error.what(),
                         "The artwork of page \"strip\" cannot be used: TIFF images are decoded "
                         "a strip or tile at a time, each whole in one go, so a strip or tile may "
                         "hold up to 2047 pixels and this one's hold 2048; save it as PNG, or as "
                         "TIFF in smaller strips or tiles, and import that.");
        }
        engine::PageBuilder::discard(opened);
    }
    engine::PageBuilder::discard(imported);
    EXPECT_EQ(workFiles(), std::vector<fs::path>{});
}

TEST_F(InterlacedArtworkTest, ADamagedInterlacedPngIsRefusedAndLeavesNothing) {
    const fs::path source = writeInterlaced(roots.files / "whole.png", kKinds[0]);
    std::string png = readText(source);
    // The pixel data cut short inside a sound chunk: the last IDAT holds half its bytes, with
    // its length and checksum to match, so that only the decoder finds the rows missing.
    const std::size_t type = png.rfind("IDAT");
    ASSERT_NE(type, std::string::npos);
    const auto byteAt = [&](std::size_t at) { return static_cast<std::uint8_t>(png[at]); };
    const std::uint32_t length = std::uint32_t{byteAt(type - 4)} << 24 |
                                 std::uint32_t{byteAt(type - 3)} << 16 |
                                 std::uint32_t{byteAt(type - 2)} << 8 | byteAt(type - 1);
    const std::uint32_t kept = length / 2;
    const auto bigEndian = [](std::uint32_t value) {
        return std::string{static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    };
    const std::string chunk = png.substr(type, 4 + kept);
    const auto crc = static_cast<std::uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size())));
    png = png.substr(0, type - 4) + bigEndian(kept) + chunk + bigEndian(crc) +
          png.substr(type + 4 + length + 4);
    writeText(roots.files / "cut.png", png);
    try {
        builder.importImage(roots.files / "cut.png", engine::imaging::neverStopped());
        ADD_FAILURE() << "imported";
    } catch (const engine::EngineError& error) {
        EXPECT_TRUE(std::string(error.what()).starts_with("The image")) << error.what();
    }
    EXPECT_EQ(workFiles(), std::vector<fs::path>{});
}

// A PNG on which libpng fails while it reads the header (found by fuzzing: a chunk of no valid
// type after gAMA) is refused each time with the file closed and libpng's structures
// freed (the leak check at exit counts those).
TEST_F(InterlacedArtworkTest, APngFailingInItsHeaderLeavesNothingOpen) {
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAMAAAADAQMAAAEb4RdqAAAABGdBTUEAAYagMeiWXwADBwAATABB2snmHAAAAABJRU"
        "5E"
        "rkJggg==");
    const fs::path source = roots.files / "header.png";
    writeText(source, png.toStdString());
    const auto openFiles = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    // The work folder holds a descriptor of its own once it is made.
    const fs::path target = work.newArtworkPath("png");
    const auto before = openFiles();
    for (int run = 0; run < 100; ++run) {
        try {
            engine::imaging::deinterlacePng(source, target, UINT64_MAX, [] { return false; });
            ADD_FAILURE() << "written";
            break;
        } catch (const engine::imaging::PngDeinterlaceError& error) {
            EXPECT_FALSE(error.stopped());
        }
    }
    EXPECT_EQ(openFiles(), before);
    EXPECT_EQ(workFiles(), std::vector<fs::path>{});
}

// While it lives, the process writes files of at most `bytes`: a write across that is cut
// short and the next one refused (EFBIG), as writes are on a disc that fills up. The signal of
// the limit is the engine's to ignore.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &_before);
        rlimit limit = _before;
        limit.rlim_cur = bytes;
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &_before); }

private:
    rlimit _before{};
};

// The scratch file and the PNG in order each take room in the work folder: without that room
// free the import is refused before anything is written.
TEST_F(InterlacedArtworkTest, TooLittleFreeSpaceRefusesTheImportUpFront) {
    const fs::path source = writeInterlaced(roots.files / "noise.png", kKinds[0]);
    const struct {
        const char* free;
        const char* refusal;
    } cases[] = {
        {"1000",
         "The image could not be decoded whole: putting its rows in order takes up to 1 "
         "MB in \"WORK\" and 0 MB are free: noise.png"},
        {"1000000000000", nullptr},
    };
    struct FreeSpace {
        explicit FreeSpace(const char* bytes) { setenv("VESK_ENGINE_FREE_SPACE_BYTES", bytes, 1); }
        FreeSpace(const FreeSpace&) = delete;
        FreeSpace& operator=(const FreeSpace&) = delete;
        ~FreeSpace() { unsetenv("VESK_ENGINE_FREE_SPACE_BYTES"); }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.free);
        try {
            const FreeSpace free(c.free);
            const engine::ProjectPage page =
                builder.importImage(source, engine::imaging::neverStopped());
            EXPECT_EQ(c.refusal, nullptr) << "imported";
            engine::PageBuilder::discard(page);
        } catch (const engine::EngineError& error) {
            ASSERT_NE(c.refusal, nullptr) << error.what();
            std::string refusal = c.refusal;
            refusal.replace(refusal.find("WORK"), 4, work.path().string());
            EXPECT_EQ(error.what(), refusal);
        }
        EXPECT_EQ(workFiles(), std::vector<fs::path>{});
    }
}

// A disc that fills up cuts a write short and refuses the next: the failure gives the
// system's reason, whichever of the two files it meets, and leaves nothing behind; so does a
// PNG in order that would pass the bytes it may take.
TEST_F(InterlacedArtworkTest, AWriteThatCannotEndSaysWhy) {
    // Noise: the scratch file holds half its rows, the PNG in order as much as all of them.
    const PngKind kind{"noise", 300, 200, 4, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 8};
    const fs::path source = writeInterlaced(roots.files / "noise.png", kind);
    const rlim_t raw = 300 * 200 * 4;
    const struct {
        const char* name;
        rlim_t fileBytes;
        std::uint64_t mostBytes;
        const char* failure;
    } cases[] = {
        {"in the scratch file", raw / 4, UINT64_MAX,
         "The image could not be written (File too large)"},
        {"in the PNG in order", raw * 3 / 4, UINT64_MAX,
         "The image could not be written (File too large)"},
        {"past the bytes it may take", RLIM_INFINITY, raw / 2,
         "The image could not be written (its rows in order would take more than the 120000 "
         "bytes allowed)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = work.newArtworkPath("png");
        try {
            const FileSizeLimit limit(c.fileBytes);
            engine::imaging::deinterlacePng(source, target, c.mostBytes, [] { return false; });
            ADD_FAILURE() << "written";
        } catch (const engine::imaging::PngDeinterlaceError& error) {
            EXPECT_FALSE(error.stopped());
            EXPECT_STREQ(error.what(), c.failure);
        }
        EXPECT_EQ(workFiles(), std::vector<fs::path>{});
    }
}

}  // namespace
}  // namespace vesk::test
