// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The engine's imaging kit: the stop hook kills what it watches and nothing after it goes.
#include "imaging/image_library.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>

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

}  // namespace
}  // namespace vesk::test
