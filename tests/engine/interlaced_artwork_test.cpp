// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Interlaced PNG artwork: kept with its rows in order, so that every later read of it streams,
// the same picture and chunks as imported; putting it in order stops at the stop hook.
#include <atomic>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <png.h>
#include <random>
#include <vips/vips.h>

#include "imaging/image_library.h"
#include "imaging/png_deinterlacer.h"
#include "project/artwork_imaging.h"
#include "project/page_builder.h"
#include "project/project_error.h"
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
};

constexpr PngKind kKinds[] = {
    {"rgba8", 37, 29, 4, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 8},
    {"rgb16", 20, 13, 3, VIPS_FORMAT_USHORT, VIPS_INTERPRETATION_RGB16, 16},
    {"grey-alpha8", 9, 41, 2, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_B_W, 8},
    {"grey1", 35, 11, 1, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_B_W, 1},
    {"one-pixel", 1, 1, 3, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 8},
    {"three-by-two", 3, 2, 4, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 8},
};

// Noise, so that every pass holds pixels of its own, at 600 dpi.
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
    EXPECT_EQ(vips_pngsave(typed.get(), file.c_str(), "interlace", TRUE, "bitdepth", kind.bitDepth,
                           nullptr),
              0)
        << engine::imaging::takeLibraryError();
    return file;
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
        const engine::ProjectPage imported =
            builder.importImage(source, engine::imaging::neverStopped());
        EXPECT_FALSE(engine::imaging::isInterlacedPng(imported.artworkFile));
        EXPECT_EQ(imported.artwork, (engine::ArtworkInfo{"png", kind.width, kind.height}));
        EXPECT_EQ(pixelsOf(imported.artworkFile), pixelsOf(source));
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

// Asked before every row, the stop hook ends the work at the call that answers true, with
// nothing left behind.
TEST_F(InterlacedArtworkTest, PuttingRowsInOrderEndsAtTheStopHook) {
    const PngKind kind{"large", 300, 200, 4, VIPS_FORMAT_UCHAR, VIPS_INTERPRETATION_sRGB, 8};
    const fs::path source = writeInterlaced(roots.files / "large.png", kind);
    // Asked once up front, then for the 375 rows of the passes and the 200 of the image.
    for (const int stopAt : {1, 2, 300, 377, 576}) {
        SCOPED_TRACE(stopAt);
        int asked = 0;
        const fs::path target = work.newArtworkPath("png");
        try {
            engine::imaging::deinterlacePng(source, target, [&] { return ++asked >= stopAt; });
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
    } catch (const engine::ProjectError& error) {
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
        } catch (const engine::ProjectError& error) {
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
    } catch (const engine::ProjectError& error) {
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

// A compressed TIFF strip, or any tile, is decoded whole in one call: such pieces are held to
// the same budget, and the picture stored in smaller ones imports.
TEST_F(InterlacedArtworkTest, TiffPiecesOverTheWholeDecodeBudgetAreRefusedWithWhatToDo) {
    engine::imaging::Image black;
    ASSERT_EQ(vips_black(black.out(), 64, 32, "bands", 3, nullptr), 0);
    engine::ProjectLimits small;
    small.wholeDecodePixels = 2047;
    const struct {
        const char* name;
        bool tiled;
        int pieceSide;
        const char* refusal;
    } cases[] = {
        {"one-tile", true, 64,
         "The artwork cannot be imported: TIFF images are decoded a strip or tile at a time, "
         "each whole in one go, so a strip or tile may hold up to 2047 pixels and this one's "
         "hold 4096; save it as PNG, or as TIFF in smaller strips or tiles, and import that."},
        {"small-tiles", true, 16, nullptr},
        {"one-strip", false, 32,
         "The artwork cannot be imported: TIFF images are decoded a strip or tile at a time, "
         "each whole in one go, so a strip or tile may hold up to 2047 pixels and this one's "
         "hold 2048; save it as PNG, or as TIFF in smaller strips or tiles, and import that."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path tiff = roots.files / (std::string(c.name) + ".tif");
        ASSERT_EQ(vips_tiffsave(black.get(), tiff.c_str(), "compression",
                                VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE, "tile", c.tiled,
                                "tile_width", c.pieceSide, "tile_height", c.pieceSide, nullptr),
                  0);
        try {
            const engine::ProjectPage page =
                engine::PageBuilder(work, small).importImage(tiff, engine::imaging::neverStopped());
            EXPECT_EQ(c.refusal, nullptr) << "imported";
            EXPECT_EQ(page.artwork, (engine::ArtworkInfo{"tiff", 64, 32}));
        } catch (const engine::ProjectError& error) {
            ASSERT_NE(c.refusal, nullptr) << error.what();
            EXPECT_STREQ(error.what(), c.refusal);
        }
    }
}

TEST_F(InterlacedArtworkTest, ADamagedInterlacedPngIsRefusedAndLeavesNothing) {
    const fs::path source = writeInterlaced(roots.files / "whole.png", kKinds[0]);
    const std::string png = readText(source);
    // Cut inside the pixel data: the last chunks missing.
    writeText(roots.files / "cut.png", png.substr(0, png.size() - 40));
    try {
        builder.importImage(roots.files / "cut.png", engine::imaging::neverStopped());
        ADD_FAILURE() << "imported";
    } catch (const engine::ProjectError& error) {
        EXPECT_TRUE(std::string(error.what()).starts_with("The image")) << error.what();
    }
    EXPECT_EQ(workFiles(), std::vector<fs::path>{});
}

}  // namespace
}  // namespace vesk::test
