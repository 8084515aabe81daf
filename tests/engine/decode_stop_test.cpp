// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// A stop raised while artwork is being decoded ends the decode there, on every road that decodes
// it (proof, print): counted in the rows the decoder hands out after the stop, not in time.
#include <atomic>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <png.h>
#include <vips/vips.h>

#include <QTemporaryDir>

#include "imaging/image_library.h"
#include "output/output_error.h"
#include "output/page_renderer.h"
#include "output/worker_pool.h"
#include "preview/soft_proof_imaging.h"

namespace {

// Raised by the decoder itself once it has handed out `stopAtRow` rows, as a destroy arriving
// in the middle of a decode would.
std::atomic<bool> g_stop{false};
std::atomic<long> g_rows{0};
std::atomic<long> g_stopAtRow{0};

void countRow() {
    if (++g_rows == g_stopAtRow.load()) {
        g_stop = true;
    }
}

}  // namespace

extern "C" void png_read_row(png_structp png, png_bytep row, png_bytep display) {
    static auto* const real = reinterpret_cast<void (*)(png_structp, png_bytep, png_bytep)>(
        dlsym(RTLD_NEXT, "png_read_row"));
    countRow();
    real(png, row, display);
}

namespace vesk::test {
namespace {

namespace fs = std::filesystem;
using engine::imaging::Image;

constexpr int kWidth = 512;
constexpr int kHeight = 8192;
constexpr long kStopAtRow = 1000;
// The rows of one read of the file at most, and a few the decoder had in hand.
constexpr long kMostRowsAfterTheStop = 300;
// A scaled decode hands out the rest of the strip it is in, the rows of one piece of the
// result: the library's loaders do not look up between the rows of a strip.
constexpr long kMostRowsOfAStrip = kHeight / 2;

class DecodeStopTest : public testing::Test {
protected:
    void SetUp() override {
        engine::imaging::requireImageLibrary();
        // Noise stored without compression: the file is read bit by bit as the rows are.
        Image noise;
        ASSERT_EQ(
            vips_gaussnoise(noise.out(), kWidth, kHeight, "mean", 128.0, "sigma", 40.0, nullptr),
            0);
        noise.then([](VipsImage* in, VipsImage** out) { return vips_cast_uchar(in, out, nullptr); },
                   "cast");
        ASSERT_EQ(vips_pngsave(noise.get(), png.c_str(), "compression", 0, nullptr), 0);
        g_stop = false;
        g_rows = 0;
        g_stopAtRow = kStopAtRow;
    }
    void TearDown() override { g_stopAtRow = 0; }

    static long rowsAfterTheStop() { return g_rows.load() - kStopAtRow; }

    QTemporaryDir folder;
    fs::path png = fs::path(folder.path().toStdString()) / "noise.png";
};

TEST_F(DecodeStopTest, TheProofEndsTheDecodeWhereItIsStopped) {
    engine::SoftProofJob job;
    job.plane = engine::SoftProofPlane::color;
    job.artworkFile = png;
    job.color.iccProfile = VESK_BUILTIN_ICC;
    job.stop = &g_stop;
    engine::SoftProofProfiles profiles;
    try {
        engine::renderSoftProof(job, profiles);
        ADD_FAILURE() << "the proof ran to its end";
    } catch (const engine::SoftProofError& error) {
        EXPECT_STREQ(error.what(), engine::kSoftProofStopped);
    }
    EXPECT_TRUE(g_stop.load());
    EXPECT_LT(rowsAfterTheStop(), kMostRowsOfAStrip);
}

// Repeats read the artwork at random, which the library answers by decoding all of it in the
// first request for pixels.
TEST_F(DecodeStopTest, ThePrintEndsTheDecodeWhereItIsStopped) {
    engine::output::PageJob job;
    job.artwork = png;
    job.color.iccProfile = VESK_BUILTIN_ICC;
    job.plates = {engine::prn::Plate::color, engine::prn::Plate::white};
    job.raster.dpiX = 360;
    job.raster.dpiY = 360;
    job.placement = engine::imaging::Placement{
        .pageWidthMM = 100, .pageHeightMM = 800, .widthMM = 20, .heightMM = 320, .rows = 2};
    engine::output::WorkerPool pool(2);
    engine::output::PageRenderer renderer(
        job, pool, [] { return g_stop.load(); }, &g_stop);
    engine::output::Separations band;
    try {
        renderer.render(0, 64, band);
        ADD_FAILURE() << "the band rendered to its end";
    } catch (const engine::output::OutputError& error) {
        EXPECT_STREQ(error.what(), "The print job was cancelled.");
    }
    EXPECT_TRUE(g_stop.load());
    EXPECT_LT(rowsAfterTheStop(), kMostRowsAfterTheStop);
}

}  // namespace
}  // namespace vesk::test
