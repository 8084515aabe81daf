// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// A still WebP decodes into one buffer of the whole image; past the image library's disc
// threshold that buffer is a file, so no road that reads such artwork holds it in anonymous memory.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>
#include <vips/vips.h>
#include <webp/decode.h>

#include <QTemporaryDir>

#include "imaging/artwork_imaging.h"
#include "imaging/artwork_loader.h"
#include "imaging/image_library.h"
#include "output/render/page_renderer.h"
#include "output/render/worker_pool.h"
#include "preview/soft_proof_imaging.h"

namespace vesk::test {
namespace {

// Decoders alive at once, now and at the most.
std::atomic<int> g_decoders{0};
std::atomic<int> g_mostDecoders{0};
// Decoders handed an output buffer, and those of them whose buffer lay in a mapping of a file.
std::atomic<int> g_outputs{0};
std::atomic<int> g_fileOutputs{0};

// Whether [at, at + bytes) lies within one mapping of a file, as the kernel's list of this
// process's mappings says: pages the kernel can write back and let go of, which anonymous
// memory is not.
bool inFileMapping(const std::uint8_t* at, std::size_t bytes) {
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (maps == nullptr) {
        return false;
    }
    const auto first = reinterpret_cast<std::uintptr_t>(at);
    bool found = false;
    char line[4096];
    while (!found && std::fgets(line, sizeof line, maps) != nullptr) {
        unsigned long start = 0;
        unsigned long end = 0;
        unsigned long inode = 0;
        if (std::sscanf(line, "%lx-%lx %*s %*s %*s %lu", &start, &end, &inode) == 3) {
            found = inode != 0 && start <= first && first + bytes <= end;
        }
    }
    std::fclose(maps);
    return found;
}

}  // namespace
}  // namespace vesk::test

extern "C" WebPIDecoder* WebPINewRGB(WEBP_CSP_MODE mode, uint8_t* output, size_t bytes,
                                     int stride) {
    static auto* const real =
        reinterpret_cast<WebPIDecoder* (*)(WEBP_CSP_MODE, uint8_t*, size_t, int)>(
            dlsym(RTLD_NEXT, "WebPINewRGB"));
    ++vesk::test::g_outputs;
    if (vesk::test::inFileMapping(output, bytes)) {
        ++vesk::test::g_fileOutputs;
    }
    const int alive = ++vesk::test::g_decoders;
    int most = vesk::test::g_mostDecoders.load();
    while (alive > most && !vesk::test::g_mostDecoders.compare_exchange_weak(most, alive)) {
    }
    return real(mode, output, bytes, stride);
}

extern "C" void WebPIDelete(WebPIDecoder* decoder) {
    static auto* const real =
        reinterpret_cast<void (*)(WebPIDecoder*)>(dlsym(RTLD_NEXT, "WebPIDelete"));
    --vesk::test::g_decoders;
    real(decoder);
}

namespace vesk::test {
namespace {

namespace fs = std::filesystem;
using engine::imaging::Image;

class LargeWebpTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        engine::imaging::requireImageLibrary();
        folder = new QTemporaryDir;
        webp = new fs::path(folder->filePath("large.webp").toStdString());
        // Just past the threshold in RGB, and a pattern the decoder takes whole from one small
        // piece of the file, as it does a flat image: red and green the place in a tile of
        // 256², blue the row of tiles and the column in it, so that every row and every column
        // of a tile differs from its neighbours'.
        height = static_cast<int>(vips_get_disc_threshold() / (std::uint64_t{kWidth} * 3)) + 64;
        Image xy;
        ASSERT_EQ(vips_xyz(xy.out(), kWidth, height, nullptr), 0);
        Image inTile;
        ASSERT_EQ(vips_remainder_const1(xy.get(), inTile.out(), 256, nullptr), 0);
        Image tile;
        ASSERT_EQ(vips_linear1(xy.get(), tile.out(), 1.0 / 256, 0, nullptr), 0);
        Image tileRow;
        ASSERT_EQ(vips_extract_band(tile.get(), tileRow.out(), 1, nullptr), 0);
        Image whole;
        ASSERT_EQ(vips_cast(tileRow.get(), whole.out(), VIPS_FORMAT_INT, nullptr), 0);
        Image x;
        ASSERT_EQ(vips_extract_band(inTile.get(), x.out(), 0, nullptr), 0);
        Image sum;
        ASSERT_EQ(vips_add(whole.get(), x.get(), sum.out(), nullptr), 0);
        Image blue;
        ASSERT_EQ(vips_remainder_const1(sum.get(), blue.out(), 256, nullptr), 0);
        Image bands;
        ASSERT_EQ(vips_bandjoin2(inTile.get(), blue.get(), bands.out(), nullptr), 0);
        Image samples;
        ASSERT_EQ(vips_cast_uchar(bands.get(), samples.out(), nullptr), 0);
        Image rgb;
        ASSERT_EQ(vips_copy(samples.get(), rgb.out(), "interpretation", VIPS_INTERPRETATION_sRGB,
                            nullptr),
                  0);
        ASSERT_EQ(vips_webpsave(rgb.get(), webp->c_str(), "lossless", TRUE, "effort", 0, nullptr),
                  0)
            << vips_error_buffer();
        ASSERT_LT(fs::file_size(*webp), 1u << 20);
    }
    static void TearDownTestSuite() {
        delete webp;
        delete folder;
    }

    static constexpr int kWidth = 8192;
    static inline int height = 0;
    static inline QTemporaryDir* folder = nullptr;
    static inline fs::path* webp = nullptr;
};

// Each road reads the whole image: the import's and the open's check, the proof (through the
// thumbnail, as the import's and the open's thumbnail is made), and a print of repeats, which
// reads the artwork at random. Each has the decoder write it into a file, never into anonymous
// memory.
TEST_F(LargeWebpTest, NoRoadDecodesTheImageIntoAnonymousMemory) {
    // Past the threshold is past the whole-decode budget too, which a page is refused for before
    // it is decoded; the decoder's output is tested beyond it.
    constexpr std::uint64_t kNoDecodeBudget = UINT64_MAX;
    const std::atomic<bool> never{false};
    const struct {
        const char* name;
        std::function<void()> read;
    } roads[] = {
        {"check", [&] { engine::ArtworkImaging::decodeWhole(*webp, 256, never); }},
        {"proof",
         [&] {
             engine::SoftProofJob job;
             job.plane = engine::SoftProofPlane::color;
             job.artworkFile = *webp;
             job.color.iccProfile = VESK_BUILTIN_ICC;
             job.wholeDecodePixels = kNoDecodeBudget;
             engine::SoftProofProfiles profiles;
             const engine::SoftProofImage proof = engine::renderSoftProof(job, profiles);
             EXPECT_EQ(proof.width, engine::kSoftProofMaxSide);
         }},
        {"print",
         [&] {
             engine::output::PageJob job;
             job.artwork = *webp;
             job.color.iccProfile = VESK_BUILTIN_ICC;
             job.wholeDecodePixels = kNoDecodeBudget;
             job.plates = {engine::prn::Plate::color};
             job.raster.dpiX = 72;
             job.raster.dpiY = 72;
             job.placement = engine::imaging::Placement{.pageWidthMM = 200,
                                                        .pageHeightMM = 200,
                                                        .widthMM = 100,
                                                        .heightMM = 50,
                                                        .columns = 2};
             engine::output::WorkerPool pool(2);
             engine::output::PageRenderer renderer(job, pool, [] { return false; });
             engine::output::Separations band;
             renderer.render(0, 64, band);
         }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.name);
        g_outputs = 0;
        g_fileOutputs = 0;
        road.read();
        EXPECT_GT(g_outputs.load(), 0);
        EXPECT_EQ(g_fileOutputs.load(), g_outputs.load());
    }
}

// Each decode of such an image takes the decoder's own memory too, up to four bytes a pixel, so
// pages opened side by side decode one after the other.
TEST_F(LargeWebpTest, SuchImagesAreDecodedOneAtATime) {
    g_mostDecoders = 0;
    const std::atomic<bool> never{false};
    {
        std::vector<std::jthread> pages;
        for (int page = 0; page < 2; ++page) {
            pages.emplace_back([&] { engine::ArtworkImaging::decodeWhole(*webp, 256, never); });
        }
    }
    EXPECT_EQ(g_mostDecoders.load(), 1);
}

// Read back from the file, the rows are the decoder's own, wherever a request falls.
TEST_F(LargeWebpTest, ItsRowsReadBackAsTheDecoderWroteThem) {
    Image ours;
    *ours.out() = engine::imaging::openArtwork(*webp);
    ASSERT_NE(ours.get(), nullptr);
    Image library;
    *library.out() = vips_image_new_from_file(webp->c_str(), nullptr);
    ASSERT_NE(library.get(), nullptr);
    const VipsRect areas[] = {
        {0, 0, kWidth, 16}, {4001, height - 7, 300, 7}, {kWidth - 1, 9, 1, 40}};
    for (const VipsRect& area : areas) {
        SCOPED_TRACE(std::to_string(area.left) + "," + std::to_string(area.top));
        std::size_t ourBytes = 0;
        std::size_t libraryBytes = 0;
        void* ourPixels = nullptr;
        void* libraryPixels = nullptr;
        Image ourArea;
        Image libraryArea;
        ASSERT_EQ(vips_crop(ours.get(), ourArea.out(), area.left, area.top, area.width, area.height,
                            nullptr),
                  0);
        ASSERT_EQ(vips_crop(library.get(), libraryArea.out(), area.left, area.top, area.width,
                            area.height, nullptr),
                  0);
        ourPixels = vips_image_write_to_memory(ourArea.get(), &ourBytes);
        libraryPixels = vips_image_write_to_memory(libraryArea.get(), &libraryBytes);
        ASSERT_NE(ourPixels, nullptr);
        ASSERT_NE(libraryPixels, nullptr);
        ASSERT_EQ(ourBytes, libraryBytes);
        EXPECT_EQ(std::memcmp(ourPixels, libraryPixels, ourBytes), 0);
        g_free(ourPixels);
        g_free(libraryPixels);
    }
}

}  // namespace
}  // namespace vesk::test
