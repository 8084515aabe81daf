// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The page renderer on its own: a turned cell renders band by band and stops when asked, a large
// artwork scaled down renders in bounded memory and the same in narrow pieces as whole, and the
// separation it remembers colours with gives what the colour engine gives; a finished print
// holds nothing of its artwork.
#include "output/render/page_renderer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>
#include <vector>
// Before Qt, whose keyword macros GLib's headers would meet.
#include <vips/vips.h>

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "imaging/colour_management.h"
#include "output/render/worker_pool.h"
#include "output/stream/output_error.h"
#include "support/open_files.h"

using namespace vesk::engine::output;

namespace {

class PageRendererTest : public testing::Test {
protected:
    void SetUp() override {
        QImage art(200, 100, QImage::Format_RGB32);
        art.fill(Qt::white);
        QPainter(&art).fillRect(0, 0, 100, 100, QColor(0, 255, 255));
        ASSERT_TRUE(art.save(artwork));
        job.artwork = artwork.toStdString();
        job.color.iccProfile = VESK_BUILTIN_ICC;
        job.plates = {vesk::engine::prn::Plate::color, vesk::engine::prn::Plate::white};
        job.raster.dpiX = 720;
        job.raster.dpiY = 1440;
        // A 300 mm cell turned by 45° on a page it fits on.
        job.placement = Placement{.pageWidthMM = 450,
                                  .pageHeightMM = 450,
                                  .xMM = 75,
                                  .yMM = 150,
                                  .widthMM = 300,
                                  .heightMM = 150,
                                  .rotationDegrees = 45};
    }

    QTemporaryDir folder;
    QString artwork = folder.filePath("art.png");
    PageJob job;
    WorkerPool pool{2};
};

TEST_F(PageRendererTest, ATurnedCellRendersItsBandsInkWhereTheCellIs) {
    PageRenderer renderer(job, pool);
    // The band through the cell's centre (225, 225) mm: the turned cell spans ±106 mm across
    // there, cyan left of the centre and white ink all along it.
    Separations band;
    const int centreRow = static_cast<int>(225 * 1440 / 25.4);
    renderer.render(centreRow, 128, band);
    const auto at = [](const std::vector<std::uint8_t>& plate, double xMM) {
        return plate[static_cast<std::size_t>(xMM * 720 / 25.4)];
    };
    struct Case {
        double xMM;
        bool cyan, white;
    };
    for (const Case& c :
         {Case{100, false, false}, Case{130, true, true}, Case{220, true, true},
          Case{230, false, true}, Case{320, false, true}, Case{350, false, false}}) {
        EXPECT_EQ(at(band.inks[0], c.xMM) > 128, c.cyan) << c.xMM;
        EXPECT_EQ(at(band.white, c.xMM) > 128, c.white) << c.xMM;
    }
}

TEST_F(PageRendererTest, ABandOfATurnedCellStopsWhenTheJobIsCancelled) {
    std::atomic<int> asked{0};
    PageRenderer renderer(job, pool, [&] { return ++asked > 3; });
    Separations band;
    const int centreRow = static_cast<int>(225 * 1440 / 25.4);
    try {
        renderer.render(centreRow, 128, band);
        ADD_FAILURE() << "the band rendered to its end";
    } catch (const OutputError& error) {
        EXPECT_STREQ(error.what(), "The print job was cancelled.");
    }
    EXPECT_GT(asked, 3);
}

// Ink profiles as a print may meet them in the file the settings name: refused with why, the
// print made from neither.
TEST_F(PageRendererTest, AnInkProfileThatCannotSeparateIsRefused) {
    QFile builtIn(VESK_BUILTIN_ICC);
    ASSERT_TRUE(builtIn.open(QIODevice::ReadOnly));
    QByteArray unnamedSpace = builtIn.readAll();
    // A colour space none of lcms2's names: the top bit set.
    unnamedSpace.replace(16, 4, QByteArray("\x80\0\0\0", 4));
    // A CMY output profile whose lut16 declares a 250-point grid in a tag of 124 bytes.
    QFile pastTag(VESK_FUZZ_CORPUS "/icc/lut16-grid-past-tag.icc");
    ASSERT_TRUE(pastTag.open(QIODevice::ReadOnly));
    struct Case {
        QByteArray profile;
        const char* refusal;
    };
    for (const Case& c :
         {Case{unnamedSpace, "The ink's ICC profile is not a CMY or CMYK profile: "},
          Case{pastTag.readAll(), "The ink's ICC profile cannot convert the artwork: "}}) {
        const QString path = folder.filePath("ink.icc");
        QFile ink(path);
        ASSERT_TRUE(ink.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ink.write(c.profile);
        ink.close();
        job.color.iccProfile = path.toStdString();
        try {
            PageRenderer renderer(job, pool);
            ADD_FAILURE() << "the profile was taken: " << c.refusal;
        } catch (const OutputError& error) {
            EXPECT_EQ(error.what(), c.refusal + path.toStdString());
        }
    }
}

// Artwork far larger than its cell: each request to the image pipeline reaches over many pixels
// of the artwork, so the renderer fetches the cell in pieces narrow enough.
class LargeArtworkTest : public testing::Test {
protected:
    void SetUp() override {
        QImage art(8192, 1024, QImage::Format_ARGB32);
        QPainter painter(&art);
        QLinearGradient gradient(0, 0, 8192, 1024);
        gradient.setColorAt(0, QColor(230, 40, 60, 255));
        gradient.setColorAt(1, QColor(20, 90, 200, 120));
        painter.fillRect(art.rect(), gradient);
        painter.end();
        ASSERT_TRUE(art.save(artwork));
        job.artwork = artwork.toStdString();
        job.color.iccProfile = VESK_BUILTIN_ICC;
        job.plates = {vesk::engine::prn::Plate::color, vesk::engine::prn::Plate::white};
        job.raster.dpiX = 720;
        job.raster.dpiY = 720;
        // 1024 × 256 dots: an eighth of the artwork's width, a quarter of its height.
        job.placement = Placement{.pageWidthMM = 40,
                                  .pageHeightMM = 12,
                                  .xMM = 1,
                                  .yMM = 1,
                                  .widthMM = 1024 * 25.4 / 720,
                                  .heightMM = 256 * 25.4 / 720};
    }

    QTemporaryDir folder;
    QString artwork = folder.filePath("large.png");
    PageJob job;
};

TEST_F(LargeArtworkTest, ABandHoldsLittleMoreThanTheArtworkDecodedOnce) {
    // The image library counts the memory of its buffers: the most it held while the band
    // rendered, over what it held before.
    const std::size_t before = vips_tracked_get_mem();
    std::atomic<bool> rendering{true};
    std::atomic<std::size_t> most{0};
    std::thread watch([&] {
        while (rendering) {
            most = std::max(most.load(), vips_tracked_get_mem());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    {
        WorkerPool pool(4);
        PageRenderer renderer(job, pool);
        Separations band;
        renderer.render(0, 256, band);
        rendering = false;
        watch.join();
        most = std::max(most.load(), vips_tracked_get_mem());
    }
    const std::size_t held = most - std::min(most.load(), before);
    // The artwork's 32 MB and four workers' requests; read as it decodes, the rows kept for
    // workers asking out of order took 180 MB, and with requests over its whole width 230 MB.
    EXPECT_LT(held, std::size_t{32} * 1024 * 1024 + 4 * kRequestBytes + (std::size_t{16} << 20))
        << held / 1e6 << " MB";
}

TEST_F(LargeArtworkTest, ABandRendersTheSameWhateverPiecesItIsFetchedIn) {
    WorkerPool pool(2);
    const auto render = [&](std::size_t requestBytes) {
        PageRenderer renderer(job, pool, {}, nullptr, requestBytes);
        Separations band;
        renderer.render(64, 128, band);
        return band;
    };
    const Separations whole = render(SIZE_MAX);
    ASSERT_TRUE(std::any_of(whole.inks[0].begin(), whole.inks[0].end(), [](auto v) { return v; }));
    for (const std::size_t requestBytes : {kRequestBytes, std::size_t{1}}) {
        SCOPED_TRACE(requestBytes);
        const Separations pieces = render(requestBytes);
        EXPECT_TRUE(pieces.inks == whole.inks);
        EXPECT_TRUE(pieces.white == whole.white);
    }
}

TEST_F(LargeArtworkTest, AFinishedPrintHoldsNothingOfItsArtwork) {
    // A print opens its artwork afresh each time: what the image library kept of the last one
    // would add to the peak of every print after it, and keep the file open.
    QImage photo(2048, 512, QImage::Format_RGB32);
    photo.fill(QColor(40, 120, 200));
    const QString jpeg = folder.filePath("photo.jpg");
    ASSERT_TRUE(photo.save(jpeg));
    // Decoded once, and read as it decodes.
    for (const QString& file : {artwork, jpeg}) {
        SCOPED_TRACE(file.toStdString());
        job.artwork = file.toStdString();
        const std::size_t memory = vips_tracked_get_mem();
        {
            WorkerPool pool(2);
            PageRenderer renderer(job, pool);
            Separations band;
            renderer.render(0, 128, band);
        }
        EXPECT_LE(vips_tracked_get_mem(), memory + (std::size_t{1} << 20))
            << (vips_tracked_get_mem() - memory) / 1e6 << " MB more";
        EXPECT_EQ(vesk::test::timesOpen(job.artwork), 0);
    }
}

TEST(SeparationMemoTest, EveryPixelGetsTheAmountsTheTransformGivesIt) {
    using namespace vesk::engine::imaging;
    const Profile source = srgbProfile();
    const Profile ink(cmsOpenProfileFromFile(VESK_BUILTIN_ICC, "r"));
    ASSERT_TRUE(ink);
    const Transform transform = separationTransform(source.get(), TYPE_RGB_8, ink.get(), 0, true);
    ASSERT_TRUE(transform);
    SeparationMemo memo(transform.get());
    // Rows of colours from a small palette, black and white among them, so many come again and
    // many share a place in the memo, runs of one colour, and rows of every length down to
    // none, one after another; read where they lie among two more channels of a page's pixels,
    // which carry noise the memo must not take for colour.
    unsigned seed = 5;
    std::vector<std::uint8_t> palette(3 * 40'000);
    for (std::uint8_t& sample : palette) {
        seed = seed * 1103515245 + 12345;
        sample = static_cast<std::uint8_t>(seed >> 16);
    }
    std::fill_n(palette.begin(), 3, 0);
    std::fill_n(palette.begin() + 3, 3, 255);
    for (const std::size_t count : {4096, 1, 0, 777, 4096, 3, 20'000}) {
        SCOPED_TRACE(count);
        std::vector<std::uint8_t> rgb(3 * count);
        std::vector<std::uint8_t> pixels(5 * count);
        for (std::size_t i = 0; i < count; ++i) {
            seed = seed * 1103515245 + 12345;
            const std::size_t colour = (i % 50 < 10 ? i / 50 : seed >> 8) % 40'000;
            std::copy_n(palette.begin() + static_cast<std::ptrdiff_t>(3 * colour), 3,
                        rgb.begin() + static_cast<std::ptrdiff_t>(3 * i));
            std::copy_n(rgb.begin() + static_cast<std::ptrdiff_t>(3 * i), 3,
                        pixels.begin() + static_cast<std::ptrdiff_t>(5 * i));
            pixels[5 * i + 3] = static_cast<std::uint8_t>(seed >> 3);
            pixels[5 * i + 4] = static_cast<std::uint8_t>(seed >> 11);
        }
        std::vector<std::uint8_t> expected(4 * count);
        std::vector<std::uint8_t> remembered(4 * count);
        cmsDoTransform(transform.get(), rgb.data(), expected.data(),
                       static_cast<cmsUInt32Number>(count));
        memo.convert(pixels.data(), 5, remembered.data(), count);
        EXPECT_TRUE(remembered == expected);
    }
}

}  // namespace
