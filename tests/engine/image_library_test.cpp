// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The engine's imaging kit: the stop hook kills what it watches and nothing after it goes; WebP
// artwork, decoded a piece at a time, reads as the library reads it.
#include "imaging/image_library.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "imaging/artwork_loader.h"
#include "imaging/colour_management.h"

namespace vesk::test {
namespace {

using engine::imaging::Image;
using engine::imaging::StopHook;

class ImageLibraryTest : public testing::Test {
protected:
    void SetUp() override { engine::imaging::requireImageLibrary(); }

    // A pipeline of many tiles, computed afresh on every evaluation.
    static Image pipeline() {
        Image image;
        EXPECT_EQ(vips_black(image.out(), 2048, 2048, nullptr), 0);
        image.then(
            [](VipsImage* in, VipsImage** out) { return vips_linear1(in, out, 1.0, 7.0, nullptr); },
            "linear");
        return image;
    }

    static bool hasEvalHandler(VipsImage* image) {
        return g_signal_has_handler_pending(image, g_signal_lookup("eval", VIPS_TYPE_IMAGE), 0,
                                            FALSE) != 0;
    }
};

// Started aside, the library's one write to the environment is made before the call returns, on
// the caller's thread, so no engine thread started after it races that write; what needs the
// library waits for its start.
TEST(ImageLibraryStartTest, StartedAsideItWritesTheEnvironmentAtOnceAndItsUsersWaitForIt) {
    ASSERT_EQ(unsetenv("VIPSHOME"), 0);
    engine::imaging::startImageLibraryAside();
    EXPECT_NE(std::getenv("VIPSHOME"), nullptr);

    engine::imaging::requireImageLibrary();
    Image image;
    EXPECT_EQ(vips_black(image.out(), 8, 8, nullptr), 0);
}

// The image outlives its hook and the flag the hook read (the library's cache keeps images):
// evaluated again, it must neither be killed nor read the flag that is gone.
TEST_F(ImageLibraryTest, AStopHookKillsWhileItLivesAndLeavesNothingBehind) {
    Image image = pipeline();
    double average = 0;
    {
        auto stop = std::make_unique<std::atomic<bool>>(true);
        const StopHook hook(image.get(), stop.get());
        EXPECT_NE(vips_avg(image.get(), &average, nullptr), 0);
        engine::imaging::takeLibraryError();
        stop.reset();
    }
    EXPECT_FALSE(hasEvalHandler(image.get()));

    Image again = pipeline();
    ASSERT_EQ(vips_avg(again.get(), &average, nullptr), 0);
    EXPECT_EQ(average, 7.0);

    // A hook with no stop watches nothing.
    const StopHook none(again.get(), nullptr);
    EXPECT_FALSE(hasEvalHandler(again.get()));
}

std::vector<std::uint8_t> pixelsOf(VipsImage* image) {
    std::size_t length = 0;
    void* data = vips_image_write_to_memory(image, &length);
    std::vector<std::uint8_t> pixels(static_cast<std::uint8_t*>(data),
                                     static_cast<std::uint8_t*>(data) + length);
    g_free(data);
    return pixels;
}

TEST_F(ImageLibraryTest, AWebPReadsAsTheLibraryReadsItWithItsProfile) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vesk-kit-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    // A real profile: the library keeps only one that reads.
    const engine::imaging::Profile srgb = engine::imaging::srgbProfile();
    cmsUInt32Number bytes = 0;
    ASSERT_TRUE(cmsSaveProfileToMem(srgb.get(), nullptr, &bytes));
    std::string profile(bytes, '\0');
    ASSERT_TRUE(cmsSaveProfileToMem(srgb.get(), profile.data(), &bytes));
    const struct {
        const char* name;
        int bands;
        bool lossless;
    } kinds[] = {{"lossy", 3, false}, {"lossless-alpha", 4, true}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const int width = 97;
        const int height = 61;
        std::vector<std::uint8_t> samples;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                for (int band = 0; band < kind.bands; ++band) {
                    samples.push_back(static_cast<std::uint8_t>(x * 2 + y * band));
                }
            }
        }
        Image memory;
        *memory.out() = vips_image_new_from_memory_copy(samples.data(), samples.size(), width,
                                                        height, kind.bands, VIPS_FORMAT_UCHAR);
        Image ramp;
        ASSERT_EQ(vips_copy(memory.get(), ramp.out(), "interpretation", VIPS_INTERPRETATION_sRGB,
                            nullptr),
                  0);
        vips_image_set_blob_copy(ramp.get(), VIPS_META_ICC_NAME, profile.data(), profile.size());
        const std::filesystem::path file = folder / (std::string(kind.name) + ".webp");
        ASSERT_EQ(vips_webpsave(ramp.get(), file.c_str(), "lossless", kind.lossless, nullptr), 0);

        Image library;
        *library.out() = vips_image_new_from_file(file.c_str(), nullptr);
        ASSERT_TRUE(library);
        const std::atomic<bool> stop{false};
        Image kit;
        *kit.out() =
            engine::imaging::openArtwork(file, engine::imaging::ArtworkAccess::random, &stop);
        ASSERT_TRUE(kit);
        EXPECT_EQ(vips_image_get_bands(kit.get()), kind.bands);
        EXPECT_EQ(pixelsOf(kit.get()), pixelsOf(library.get()));
        const void* blob = nullptr;
        std::size_t length = 0;
        ASSERT_EQ(vips_image_get_blob(kit.get(), VIPS_META_ICC_NAME, &blob, &length), 0);
        EXPECT_EQ(std::string(static_cast<const char*>(blob), length), profile);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace vesk::test
