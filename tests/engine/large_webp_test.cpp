// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// A still WebP decodes into one buffer of the whole image; past the image library's disc
// threshold that buffer is a file, so no road that reads such artwork holds it in memory.
#include <atomic>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <vips/vips.h>
#include <webp/decode.h>

#include <QTemporaryDir>

#include "imaging/artwork_loader.h"
#include "imaging/image_library.h"
#include "output/page_renderer.h"
#include "output/worker_pool.h"
#include "preview/soft_proof_imaging.h"
#include "project/artwork_imaging.h"

namespace vesk::test {
namespace {

// The output buffer of the decode under way, the one the decoder writes the whole image into.
std::atomic<std::uint8_t*> g_output{nullptr};
std::atomic<std::size_t> g_outputBytes{0};
std::atomic<std::size_t> g_mostHeld{0};
// Decoders alive at once, now and at the most.
std::atomic<int> g_decoders{0};
std::atomic<int> g_mostDecoders{0};

// Bytes of [at, at + bytes) in memory now: pages the process has mapped, as the kernel's page
// map tells.
std::size_t heldBytes(const std::uint8_t* at, std::size_t bytes) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const int map = open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    if (map < 0) {
        return bytes;
    }
    const std::size_t first = reinterpret_cast<std::uintptr_t>(at) / page;
    const std::size_t last = (reinterpret_cast<std::uintptr_t>(at) + bytes - 1) / page;
    std::vector<std::uint64_t> entries(last - first + 1);
    const auto wanted = static_cast<ssize_t>(entries.size() * sizeof(std::uint64_t));
    const ssize_t read = pread(map, entries.data(), static_cast<std::size_t>(wanted),
                               static_cast<off_t>(first * sizeof(std::uint64_t)));
    close(map);
    if (read != wanted) {
        return bytes;
    }
    std::size_t present = 0;
    for (const std::uint64_t entry : entries) {
        present += (entry >> 63) & 1U;
    }
    return present * page;
}

void noteHeld() {
    std::uint8_t* const output = g_output.load();
    if (output != nullptr) {
        const std::size_t held = heldBytes(output, g_outputBytes.load());
        std::size_t most = g_mostHeld.load();
        while (held > most && !g_mostHeld.compare_exchange_weak(most, held)) {
        }
    }
}

}  // namespace
}  // namespace vesk::test

extern "C" WebPIDecoder* WebPINewRGB(WEBP_CSP_MODE mode, uint8_t* output, size_t bytes,
                                     int stride) {
    static auto* const real =
        reinterpret_cast<WebPIDecoder* (*)(WEBP_CSP_MODE, uint8_t*, size_t, int)>(
            dlsym(RTLD_NEXT, "WebPINewRGB"));
    vesk::test::g_outputBytes = bytes;
    vesk::test::g_output = output;
    const int alive = ++vesk::test::g_decoders;
    int most = vesk::test::g_mostDecoders.load();
    while (alive > most && !vesk::test::g_mostDecoders.compare_exchange_weak(most, alive)) {
    }
    return real(mode, output, bytes, stride);
}

extern "C" void WebPIDelete(WebPIDecoder* decoder) {
    static auto* const real =
        reinterpret_cast<void (*)(WebPIDecoder*)>(dlsym(RTLD_NEXT, "WebPIDelete"));
    vesk::test::noteHeld();
    vesk::test::g_output = nullptr;
    --vesk::test::g_decoders;
    real(decoder);
}

namespace vesk::test {
namespace {

// The most of the decoder's output held in memory at once while `work` ran, looked at every
// few milliseconds and as the decoder is let go of.
std::size_t mostHeldWhile(const std::function<void()>& work) {
    g_mostHeld = 0;
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        while (!done.load()) {
            noteHeld();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    work();
    done = true;
    watcher.join();
    return g_mostHeld.load();
}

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

    static std::size_t decodedBytes() { return static_cast<std::size_t>(kWidth) * height * 3; }

    static constexpr int kWidth = 8192;
    static inline int height = 0;
    static inline QTemporaryDir* folder = nullptr;
    static inline fs::path* webp = nullptr;
};

// Each road reads the whole image: the import's and the open's check, the proof (through the
// thumbnail, as the import's and the open's thumbnail is made), and a print of repeats, which
// reads the artwork at random.
TEST_F(LargeWebpTest, NoRoadHoldsTheDecodedImageInMemory) {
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
             engine::SoftProofProfiles profiles;
             const engine::SoftProofImage proof = engine::renderSoftProof(job, profiles);
             EXPECT_EQ(proof.width, engine::kSoftProofMaxSide);
         }},
        {"print",
         [&] {
             engine::output::PageJob job;
             job.artwork = *webp;
             job.color.iccProfile = VESK_BUILTIN_ICC;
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
        const std::size_t held = mostHeldWhile(road.read);
        EXPECT_GT(held, 0U);
        EXPECT_LT(held, decodedBytes() / 2);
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
