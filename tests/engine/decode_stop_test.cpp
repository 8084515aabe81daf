// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// A stop raised while artwork is being decoded ends the decode there, on every road that decodes
// it (proof, print): counted in the rows the decoder hands out after the stop, not in time.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <png.h>
#include <random>
#include <vector>
#include <vips/vips.h>
#include <webp/decode.h>
// jpeglib.h wants the standard I/O types first.
#include <cstdio>
#include <jpeglib.h>

#include <QTemporaryDir>

#include "base/engine_error.h"
#include "imaging/artwork_imaging.h"
#include "imaging/image_library.h"
#include "output/render/page_renderer.h"
#include "output/render/worker_pool.h"
#include "output/stream/output_error.h"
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

// While held, a piece stays in the decoder until the test lets it go, or for 10 s at most: a
// piece of a flat image, a few bytes that take the decoder seconds.
std::mutex g_pieceMutex;
std::condition_variable g_piecesLetGo;
bool g_holdPieces = false;
int g_piecesInside = 0;

// WebP is decoded from pieces of the file: a piece plays a row here.
extern "C" VP8StatusCode WebPIAppend(WebPIDecoder* decoder, const uint8_t* data, size_t size) {
    static auto* const real =
        reinterpret_cast<VP8StatusCode (*)(WebPIDecoder*, const uint8_t*, size_t)>(
            dlsym(RTLD_NEXT, "WebPIAppend"));
    countRow();
    {
        std::unique_lock lock(g_pieceMutex);
        ++g_piecesInside;
        g_piecesLetGo.wait_for(lock, std::chrono::seconds(10), [] { return !g_holdPieces; });
    }
    const VP8StatusCode status = real(decoder, data, size);
    {
        const std::lock_guard lock(g_pieceMutex);
        --g_piecesInside;
    }
    g_piecesLetGo.notify_all();
    return status;
}

// A progressive JPEG is read whole while the decode starts; raised there, the stop meets the
// reads. Its rows come after.
std::atomic<bool> g_stopWhenAJpegStarts{false};
extern "C" boolean jpeg_start_decompress(j_decompress_ptr info) {
    static auto* const real =
        reinterpret_cast<boolean (*)(j_decompress_ptr)>(dlsym(RTLD_NEXT, "jpeg_start_decompress"));
    if (g_stopWhenAJpegStarts.load()) {
        g_stop = true;
    }
    return real(info);
}

extern "C" JDIMENSION jpeg_read_scanlines(j_decompress_ptr info, JSAMPARRAY rows, JDIMENSION most) {
    static auto* const real =
        reinterpret_cast<JDIMENSION (*)(j_decompress_ptr, JSAMPARRAY, JDIMENSION)>(
            dlsym(RTLD_NEXT, "jpeg_read_scanlines"));
    const JDIMENSION read = real(info, rows, most);
    g_rows += read;
    return read;
}

// The library's own WebP decode: the whole image in one call that nothing stops.
std::atomic<int> g_wholeDecodes{0};
extern "C" VP8StatusCode WebPDecode(const uint8_t* data, size_t size, WebPDecoderConfig* config) {
    static auto* const real =
        reinterpret_cast<VP8StatusCode (*)(const uint8_t*, size_t, WebPDecoderConfig*)>(
            dlsym(RTLD_NEXT, "WebPDecode"));
    ++g_wholeDecodes;
    return real(data, size, config);
}

namespace vesk::test {
namespace {

namespace fs = std::filesystem;
using engine::imaging::Image;

constexpr long kStopAtRow = 1000;
// The rows of one read of the file at most, and a few the decoder had in hand.
constexpr long kMostRowsAfterTheStop = 300;

class DecodeStopTest : public testing::Test {
protected:
    void SetUp() override {
        engine::imaging::requireImageLibrary();
        g_stop = false;
        g_rows = 0;
        g_wholeDecodes = 0;
    }
    void TearDown() override {
        g_stopAtRow = 0;
        g_stopWhenAJpegStarts = false;
    }

    // Noise in every band, so that the file is large for its size and read bit by bit as it is
    // decoded.
    static Image noise(int width, int height, int bands) {
        std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * height * bands);
        std::mt19937 random(7);
        for (std::uint8_t& sample : samples) {
            sample = static_cast<std::uint8_t>(random() >> 24);
        }
        Image memory;
        *memory.out() = vips_image_new_from_memory_copy(samples.data(), samples.size(), width,
                                                        height, bands, VIPS_FORMAT_UCHAR);
        Image image;
        EXPECT_EQ(
            vips_copy(memory.get(), image.out(), "interpretation",
                      bands > 2 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W, nullptr),
            0);
        return image;
    }

    void stopAt(long row) {
        g_rows = 0;
        g_stop = false;
        g_stopAtRow = row;
    }
    static long rowsAfterTheStop() { return g_rows.load() - g_stopAtRow.load(); }

    // The stops are tested on the decoders themselves, also on artwork a page would be refused
    // for before it is decoded.
    static constexpr std::uint64_t kNoDecodeBudget = UINT64_MAX;

    static void proof(const fs::path& artwork) {
        engine::SoftProofJob job;
        job.plane = engine::SoftProofPlane::color;
        job.artworkFile = artwork;
        job.color.iccProfile = VESK_BUILTIN_ICC;
        job.stop = &g_stop;
        job.wholeDecodePixels = kNoDecodeBudget;
        engine::SoftProofProfiles profiles;
        try {
            engine::renderSoftProof(job, profiles);
            ADD_FAILURE() << "the proof ran to its end";
        } catch (const engine::SoftProofError& error) {
            EXPECT_STREQ(error.what(), engine::kSoftProofStopped);
        }
    }

    // Repeats read the artwork at random, which the library answers by decoding all of it in
    // the first request for pixels.
    static void print(const fs::path& artwork) {
        engine::output::PageJob job;
        job.artwork = artwork;
        job.color.iccProfile = VESK_BUILTIN_ICC;
        job.wholeDecodePixels = kNoDecodeBudget;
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
    }

    static void import(const fs::path& artwork) {
        try {
            engine::ArtworkImaging::decodeWhole(artwork, 256, g_stop);
            ADD_FAILURE() << "the import ran to its end";
        } catch (const engine::EngineError& error) {
            EXPECT_STREQ(error.what(), engine::kLoadCancelled);
        }
    }

    struct Road {
        const char* name;
        void (*decode)(const fs::path&);
    };
    // The roads a decode of artwork takes.
    static constexpr Road kRoads[] = {{"import", &import}, {"proof", &proof}, {"print", &print}};

    QTemporaryDir folder;
    fs::path files{folder.path().toStdString()};
};

TEST_F(DecodeStopTest, AStopEndsAPngDecodeWhereItFindsIt) {
    const fs::path png = files / "noise.png";
    ASSERT_EQ(vips_pngsave(noise(512, 8192, 1).get(), png.c_str(), "compression", 0, nullptr), 0);

    stopAt(kStopAtRow);
    print(png);
    EXPECT_TRUE(g_stop.load());
    EXPECT_LT(rowsAfterTheStop(), kMostRowsAfterTheStop);

    // A scaled decode hands out the rest of the strip it is in, the rows of one piece of the
    // result: the library's loaders do not look up between the rows of a strip.
    stopAt(kStopAtRow);
    proof(png);
    EXPECT_TRUE(g_stop.load());
    EXPECT_LT(rowsAfterTheStop(), 8192 / 2);
}

// Scaled as it is decoded, for the import's thumbnail, a progressive JPEG whose reads are stopped
// ends at the next strip instead of making rows of nothing to its end.
TEST_F(DecodeStopTest, AStopEndsAScaledProgressiveJpegDecodeAtTheNextStrip) {
    const fs::path jpeg = files / "progressive.jpg";
    ASSERT_EQ(vips_jpegsave(noise(2048, 2048, 3).get(), jpeg.c_str(), "interlace", TRUE, nullptr),
              0);
    g_rows = 0;
    g_stopWhenAJpegStarts = true;
    try {
        engine::ArtworkImaging::renderPng(jpeg, 64, g_stop);
        ADD_FAILURE() << "the thumbnail was made";
    } catch (const engine::EngineError& error) {
        EXPECT_STREQ(error.what(), engine::kLoadCancelled);
    }
    EXPECT_TRUE(g_stop.load());
    // Decoded at an eighth: 256 rows in all.
    EXPECT_LT(g_rows.load(), 64);
}

// The library decodes WebP whole in one call: a stop on any road ends the decode at the next
// piece of the file, lossy or lossless, with alpha or without.
TEST_F(DecodeStopTest, AStopEndsAWebPDecodeAtTheNextPieceOfTheFile) {
    const struct {
        const char* name;
        int width;
        int bands;
        bool lossless;
    } kinds[] = {{"lossy", 1792, 3, false}, {"lossless-alpha", 1024, 4, true}};
    for (const auto& kind : kinds) {
        const fs::path webp = files / (std::string(kind.name) + ".webp");
        ASSERT_EQ(vips_webpsave(noise(kind.width, 1536, kind.bands).get(), webp.c_str(), "lossless",
                                kind.lossless, "Q", 90, "effort", 0, nullptr),
                  0);
        // Pieces of a mebibyte: more than two of them.
        ASSERT_GT(fs::file_size(webp), 2u << 20) << kind.name;
        for (const Road& road : kRoads) {
            SCOPED_TRACE(std::string(kind.name) + " " + road.name);
            g_wholeDecodes = 0;
            stopAt(2);
            road.decode(webp);
            EXPECT_TRUE(g_stop.load());
            EXPECT_EQ(rowsAfterTheStop(), 0);
            EXPECT_EQ(g_wholeDecodes.load(), 0);
        }
    }
}

// Past the image library's disc threshold a WebP is decoded on a thread of its own, so a stop
// ends the wait for it while the decoder is still inside a piece of the file. The road's own
// error says it was stopped; the library's warning for each tile its threads had in hand
// stays off the standard error.
TEST_F(DecodeStopTest, AStopEndsTheWaitForALargeWebPWhileTheDecoderIsInsideAPiece) {
    const int width = 8192;
    const int height =
        static_cast<int>(vips_get_disc_threshold() / (std::uint64_t{width} * 3)) + 64;
    Image black;
    ASSERT_EQ(vips_black(black.out(), width, height, "bands", 3, nullptr), 0);
    Image flat;
    ASSERT_EQ(vips_linear1(black.get(), flat.out(), 1.0, 128.0, "uchar", TRUE, nullptr), 0);
    Image rgb;
    ASSERT_EQ(vips_copy(flat.get(), rgb.out(), "interpretation", VIPS_INTERPRETATION_sRGB, nullptr),
              0);
    const fs::path webp = files / "flat.webp";
    ASSERT_EQ(vips_webpsave(rgb.get(), webp.c_str(), "lossless", TRUE, "effort", 0, nullptr), 0);
    // One piece holds it all.
    ASSERT_LT(fs::file_size(webp), 1u << 20);
    for (const Road& road : kRoads) {
        SCOPED_TRACE(road.name);
        {
            const std::lock_guard lock(g_pieceMutex);
            g_holdPieces = true;
        }
        stopAt(1);
        testing::internal::CaptureStderr();
        road.decode(webp);
        const std::string written = testing::internal::GetCapturedStderr();
        EXPECT_EQ(written.find("error in tile"), std::string::npos) << written;
        std::unique_lock lock(g_pieceMutex);
        EXPECT_EQ(g_piecesInside, 1) << "the road waited for the piece";
        g_holdPieces = false;
        g_piecesLetGo.notify_all();
        g_piecesLetGo.wait(lock, [] { return g_piecesInside == 0; });
    }
    // The decode left behind ends after that piece; the next one takes its turn after it.
    g_stopAtRow = 0;
    g_stop = false;
    engine::ArtworkImaging::decodeWhole(webp, 256, g_stop);
}

}  // namespace
}  // namespace vesk::test
