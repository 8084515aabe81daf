// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The engine's soft-proof rendering, renderer thread and fine scan on their own.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <lcms2.h>
#include <thread>
#include <vips/vips.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "imaging/image_library.h"
#include "preview/fine_scan.h"
#include "preview/soft_proof_imaging.h"
#include "preview/soft_proof_renderer.h"
#include "project/page_builder.h"
#include "project/project_limits.h"
#include "project/work_folder.h"
#include "support/open_files.h"

using namespace vesk::engine;
using namespace std::chrono_literals;

namespace {

// NaN is neither above 0 nor at most 1, and it fails each ordered comparison, so a density check
// written only as "refuse if too small or too large" would let it through.
const double kNaN = std::nan("");

// The channel list given to each case has a repeated W and an empty name; the options must keep
// the first of each name in order and drop the empty one.
TEST(FineScan, OptionsFollowTheDropSizesOfTheResolution) {
    struct Case {
        std::vector<double> sizes;
        // The expected code grows with the drop sizes on offer: 0 below two sizes, 1 for two, 2
        // for three. A fourth size changes nothing.
        std::int32_t mode;
        bool available;
        // The mask is 0 without a comparison, 1 with two sizes and 3 with three. The counterpart
        // can be selected only in the last case, where more than one bit is set.
        std::int32_t mask;
        bool selectable;
    };
    const std::vector<Case> cases = {
        {{}, 0, false, 0, false},
        {{3.5}, 0, false, 0, false},
        {{3.5, 7.0}, 1, true, 1, false},
        {{3.5, 7.0, 14.0}, 2, true, 3, true},
        {{3.5, 7.0, 14.0, 28.0}, 2, true, 3, true},
    };
    for (const Case& c : cases) {
        const FineScanOptions options = fineScanOptions({"C", "K", "W", "W", ""}, c.sizes);
        EXPECT_EQ(options.channels, (std::vector<std::string>{"C", "K", "W"}));
        // The options hold three places for drop sizes. Places beyond the given sizes are NaN,
        // which has to be tested with isnan because NaN does not equal itself.
        for (std::size_t level = 0; level < 3; ++level) {
            if (level < c.sizes.size()) {
                EXPECT_EQ(options.dropSizes[level], c.sizes[level]);
            } else {
                EXPECT_TRUE(std::isnan(options.dropSizes[level])) << level;
            }
        }
        EXPECT_EQ(options.dropModeCode, c.mode) << c.sizes.size();
        EXPECT_EQ(options.available, c.available) << c.sizes.size();
        EXPECT_EQ(options.counterpartMask, c.mask) << c.sizes.size();
        EXPECT_EQ(options.counterpartSelectable, c.selectable) << c.sizes.size();
    }
}

TEST(FineScan, RequestsAreCheckedAgainstTheOptions) {
    const FineScanOptions three = fineScanOptions({"C", "K"}, {3.5, 7.0, 14.0});
    const FineScanOptions two = fineScanOptions({"C", "K"}, {3.5, 7.0});
    const FineScanOptions one = fineScanOptions({"C", "K"}, {3.5});
    struct Case {
        // Only a reference, so the three options above must stay alive as long as the table.
        const FineScanOptions& options;
        std::string channel;
        std::int32_t mode;
        double density;
        // An empty text means the request is accepted.
        std::string refusal;
    };
    // With three sizes, modes 0 to 2 are known and 3 and -1 are not. With two sizes only mode 0
    // passes, and modes 1 and 2 each have their own refusal. Channel names are matched by case, so
    // "k" is not "K". Density may be 1.0 or as little as 0.01, but not 0.
    const std::vector<Case> cases = {
        {three, "K", 2, 0.6, ""},
        {three, "C", 0, 1.0, ""},
        {three, "k", 0, 1.0, "Unknown ink channel for the fine scan: \"k\"."},
        {three, "K", 3, 1.0, "Unknown fine-scan comparison: 3."},
        {three, "K", -1, 1.0, "Unknown fine-scan comparison: -1."},
        {one, "K", 0, 1.0, "Current resolution does not provide two drop sizes."},
        {two, "K", 2, 1.0, "Current resolution does not provide three drop sizes."},
        {two, "K", 1, 1.0, "Current resolution does not provide drop size 3."},
        {two, "K", 0, 0.01, ""},
        {three, "K", 0, 0.0, "The fine-scan density must be above 0 and at most 1."},
        {three, "K", 0, 1.01, "The fine-scan density must be above 0 and at most 1."},
        {three, "K", 0, kNaN, "The fine-scan density must be above 0 and at most 1."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fineScanRefusal(c.options, c.channel, c.mode, c.density), c.refusal)
            << c.channel << " " << c.mode << " " << c.density;
    }
}

TEST(FineScan, TheImageRampsEachRowUpToItsCoverage) {
    QTemporaryDir folder;
    const FineScanOptions options = fineScanOptions({"C", "K", "W1"}, {4.5, 9.0, 18.0});
    // The folder "scans" does not exist yet, so the writer has to create it before it saves the
    // image.
    const std::filesystem::path file =
        writeFineScanImage(folder.filePath("scans").toStdString(), options, "K", 2, 0.6);
    EXPECT_EQ(file.parent_path(), folder.filePath("scans").toStdString());
    const QImage image(QString::fromStdString(file.string()));
    // The probes below sit 50 pixels in from the left and right ends, and at heights 50, 110 and
    // 170 for the upper row, the gap and the lower row. Full coverage of 0.6 is an alpha of 0.6 *
    // 255 = 153; half of that is 76.5, rounded to 77.
    ASSERT_EQ(image.size(), QSize(1100, 220));
    EXPECT_EQ(image.pixelColor(50, 50).alpha(), 0) << "the first patch has no ink";
    EXPECT_EQ(image.pixelColor(1050, 50), QColor(0, 0, 0, 153)) << "60 % in the upper row";
    EXPECT_EQ(image.pixelColor(1050, 170).alpha(), 77) << "half as much of the larger drop";
    EXPECT_EQ(image.pixelColor(1050, 110).alpha(), 0) << "the gap between the rows";
}

// Renders that wait until the test lets them go.
class SoftProofRendererTest : public testing::Test {
protected:
    SoftProofRenderer::Render gatedRender() {
        return [this](const SoftProofJob& job, SoftProofProfiles&) {
            ++started;
            while (!released) {
                std::this_thread::sleep_for(1ms);
            }
            ++rendered;
            SoftProofImage image;
            // The width of the job comes back as the width of the image, which lets a test tell
            // whose result it was given.
            image.width = job.artworkWidthPx;
            image.height = 1;
            image.pixels.reset(static_cast<std::uint8_t*>(std::calloc(job.artworkWidthPx, 4)));
            return image;
        };
    }

    static SoftProofJob job(int width) {
        SoftProofJob made;
        made.artworkWidthPx = width;
        return made;
    }

    // Polls until the request is no longer rendering, for 5000 rounds of at least a millisecond
    // each. The answer is returned as it was polled, because a finished result is handed out only
    // once.
    static SoftProofRenderer::Answer settled(SoftProofRenderer& renderer, std::uint64_t id) {
        for (int i = 0; i < 5000; ++i) {
            SoftProofRenderer::Answer answer = renderer.poll(id);
            if (answer.state != SoftProofRenderer::State::rendering) {
                return answer;
            }
            std::this_thread::sleep_for(1ms);
        }
        return {};
    }

    // Written by the test and read on the renderer's thread, hence atomic. It starts closed, and
    // gtest builds a new fixture for each test, so no test inherits an open gate.
    std::atomic<bool> released{false};
    // Counts renders that have begun, while rendered counts those that got past the gate; the
    // difference shows a render under way.
    std::atomic<int> started{0};
    std::atomic<int> rendered{0};
};

TEST_F(SoftProofRendererTest, ResultsAreAnsweredOnceAndOnlyTheNewestUnclaimedAreKept) {
    // The gate is open from the start here, so each render runs straight through.
    released = true;
    SoftProofRenderer renderer(gatedRender());
    std::vector<std::uint64_t> ids;
    for (int i = 1; i <= 10; ++i) {
        ids.push_back(renderer.request(job(i)));
        // Waiting for each render before the next request keeps the queue short, so that no
        // request is superseded and only the limit on unclaimed results can drop one.
        while (rendered < i) {
            std::this_thread::sleep_for(1ms);
        }
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const SoftProofRenderer::Answer answer = renderer.poll(ids[i]);
        // The oldest results go first: of ten, those before index 10 - kMaxUnclaimed are lost and
        // the rest are still there.
        if (i < ids.size() - SoftProofRenderer::kMaxUnclaimed) {
            EXPECT_EQ(answer.state, SoftProofRenderer::State::failed) << i;
            EXPECT_EQ(answer.error, "The soft-proof request is unknown or its result was dropped.");
        } else {
            EXPECT_EQ(answer.state, SoftProofRenderer::State::done) << i;
            // Index i was requested with width i + 1, so the width proves that the result belongs
            // to this id.
            EXPECT_EQ(answer.image.width, static_cast<int>(i) + 1);
        }
    }
    EXPECT_EQ(renderer.poll(ids.back()).state, SoftProofRenderer::State::failed) << "answered once";

    // settle gives an id whose answer is already decided, so a caller can poll it like any other
    // although nothing is rendered.
    const std::uint64_t nothing = renderer.settle(SoftProofRenderer::State::nothing);
    EXPECT_EQ(renderer.poll(nothing).state, SoftProofRenderer::State::nothing);
}

TEST_F(SoftProofRendererTest, RequestsNobodyWaitsForAreSuperseded) {
    SoftProofRenderer renderer(gatedRender());
    std::vector<std::uint64_t> ids = {renderer.request(job(1))};
    // The first request must have left the queue before others are added; otherwise it would take
    // up a waiting place and the ids checked below would shift by one.
    while (started == 0) {
        std::this_thread::sleep_for(1ms);
    }
    // Two more than may wait, so the two oldest waiting requests, ids[1] and ids[2], are dropped.
    // ids[0] is already being rendered and does not count.
    for (std::size_t i = 0; i < SoftProofRenderer::kMaxWaiting + 2; ++i) {
        ids.push_back(renderer.request(job(2)));
    }
    EXPECT_EQ(renderer.poll(ids[1]).error, "Superseded by newer soft-proof requests.");
    EXPECT_EQ(renderer.poll(ids[2]).error, "Superseded by newer soft-proof requests.");
    // The oldest request that still fits. It has not begun, but a waiting request is reported as
    // rendering too.
    EXPECT_EQ(renderer.poll(ids[3]).state, SoftProofRenderer::State::rendering);
    // The gate must open before settled can see a result, and before the renderer is destroyed,
    // because its destructor waits for the render under way.
    released = true;
    EXPECT_EQ(settled(renderer, ids.back()).state, SoftProofRenderer::State::done);
}

TEST_F(SoftProofRendererTest, DestroyingWaitsForTheRenderUnderWayAndStartsNoOther) {
    // Declared outside the block, so that it outlives the renderer, whose destructor can finish
    // only after this thread has opened the gate.
    std::thread releaser;
    {
        SoftProofRenderer renderer(gatedRender());
        renderer.request(job(1));
        renderer.request(job(2));
        // Without this wait the renderer could be destroyed before its first render began, and
        // there would be nothing to wait for.
        while (started == 0) {
            std::this_thread::sleep_for(1ms);
        }
        releaser = std::thread([this] {
            std::this_thread::sleep_for(50ms);
            released = true;
        });
    }
    // Read once the block has ended: a count of 1 shows that the destructor stayed until the gated
    // render finished, and started at 1 shows that the second request was discarded.
    EXPECT_EQ(rendered, 1);
    EXPECT_EQ(started, 1);
    // A thread that is destroyed while still joinable ends the program, so it is joined after the
    // checks, which do not return early.
    releaser.join();
}

TEST_F(SoftProofRendererTest, DestroyingStopsTheRenderUnderWay) {
    // Set on the renderer's thread and read after the block, so it has to outlive the renderer.
    std::atomic<bool> sawStop{false};
    {
        SoftProofRenderer renderer(
            [&](const SoftProofJob& job, SoftProofProfiles&) -> SoftProofImage {
                // The test puts no stop flag in its jobs, so the one this render watches has to
                // come from the renderer, which must raise it when it is destroyed.
                ++started;
                // Gives up on its own only long after any destruction should have stopped it.
                for (int i = 0; i < 60'000 && !(job.stop != nullptr && job.stop->load()); ++i) {
                    std::this_thread::sleep_for(1ms);
                }
                // The flag is read again because the loop also ends when its 60,000 rounds run
                // out, and that must not pass for a stop.
                sawStop = job.stop != nullptr && job.stop->load();
                // Ends the way a stopped render does, by throwing rather than returning an image.
                throw SoftProofError(kSoftProofStopped);
            });
        renderer.request(job(1));
        renderer.request(job(2));
        while (started == 0) {
            std::this_thread::sleep_for(1ms);
        }
    }
    EXPECT_TRUE(sawStop);
    EXPECT_EQ(started, 1) << "the queued render never starts";
}

// Artwork of every kind the import takes renders both planes at its size.
class SoftProofImagingTest : public testing::Test {
protected:
    // Renders one plane on the calling thread, without the renderer. The edit runs last, so a test
    // can override anything set here; the size of the artwork stays at its default unless the edit
    // sets it.
    SoftProofImage render(const QString& file, SoftProofPlane plane,
                          const std::function<void(SoftProofJob&)>& edit = {}) {
        SoftProofJob job;
        job.plane = plane;
        job.artworkFile = file.toStdString();
        job.color.iccProfile = profile;
        if (edit) {
            edit(job);
        }
        return renderSoftProof(job, profiles);
    }

    // A large black PNG, written fast.
    QString blackPng(const char* name, int width, int height, int bands) {
        // Starting libvips again in the same process does no harm, so each helper or test that
        // calls it directly can do this for itself.
        EXPECT_EQ(VIPS_INIT("soft_proof_preview_test"), 0);
        VipsImage* black = nullptr;
        EXPECT_EQ(vips_black(&black, width, height, "bands", bands, nullptr), 0);
        const QString file = folder.filePath(name);
        EXPECT_EQ(vips_pngsave(black, file.toUtf8().constData(), "compression", 1, nullptr), 0);
        g_object_unref(black);
        return file;
    }

    // Rows follow each other without padding, four bytes to a pixel: in an image 40 wide, pixel
    // 20, 10 begins at byte (10 * 40 + 20) * 4 = 1680. The point must lie inside the image. The
    // cast makes the product a size_t, so large images do not overflow an int.
    static QColor at(const SoftProofImage& image, int x, int y) {
        const std::uint8_t* px = image.pixels.get() + (std::size_t(y) * image.width + x) * 4;
        return QColor(px[0], px[1], px[2], px[3]);
    }

    QTemporaryDir folder;
    // The engine's built-in CMYK profile, as the build writes it.
    std::string profile = VESK_BUILTIN_ICC;
    // Shared by all the renders of one test, as a caller with several proofs would do; the next
    // test starts with a new one.
    SoftProofProfiles profiles;
};

TEST_F(SoftProofImagingTest, EveryArtworkKindKeepsItsAlphaAndItsHue) {
    struct Case {
        const char* name;
        QImage::Format format;
        QColor fill;
        bool alpha;
    };
    const std::vector<Case> cases = {
        {"grey.png", QImage::Format_Grayscale8, QColor(90, 90, 90), false},
        {"rgb16.png", QImage::Format_RGBA64, QColor(30, 60, 200, 255), true},
        {"photo.jpg", QImage::Format_RGB32, QColor(30, 160, 40), false},
    };
    for (const Case& c : cases) {
        QImage image(40, 20, c.format);
        // Only the format with alpha gets a transparent surround. In the others the whole image
        // has the fill colour, so the corner is opaque and the middle is the same.
        image.fill(c.alpha ? Qt::transparent : c.fill);
        for (int y = 5; y < 15; ++y) {
            for (int x = 5; x < 35; ++x) {
                image.setPixelColor(x, y, c.fill);
            }
        }
        const QString file = folder.filePath(c.name);
        ASSERT_TRUE(image.save(file)) << c.name;
        const SoftProofImage colour = render(file, SoftProofPlane::color);
        ASSERT_EQ(colour.width, 40) << c.name;
        ASSERT_EQ(colour.height, 20) << c.name;
        EXPECT_EQ(at(colour, 0, 0).alpha(), c.alpha ? 0 : 255) << c.name;
        const QColor inside = at(colour, 20, 10);
        EXPECT_EQ(inside.alpha(), 255) << c.name;
        // Qt gives hue -1 to a colour without one, so the grey case passes only if its proof is
        // neutral too. The hue may move little, but saturation gets a wide margin, since CMYK inks
        // reach fewer colours than sRGB.
        EXPECT_NEAR(inside.hslHueF(), c.fill.hslHueF(), 0.05) << c.name;
        EXPECT_NEAR(inside.hslSaturationF(), c.fill.hslSaturationF(), 0.35) << c.name;
        const SoftProofImage white = render(file, SoftProofPlane::white);
        EXPECT_EQ(at(white, 0, 0).alpha(), c.alpha ? 0 : 255) << c.name;
    }
}

TEST_F(SoftProofImagingTest, AStopEndsTheDecodeOfALargeArtworkWithinMoments) {
    // Seconds of decoding: a PNG has no smaller size to load instead.
    const QString file = blackPng("large.png", 12000, 12000, 3);
    // Outlives both the render and the thread that raises it; the thread is joined before this
    // goes out of scope.
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        stop = true;
    });
    try {
        render(file, SoftProofPlane::color, [&](SoftProofJob& job) { job.stop = &stop; });
        // Reached only if the render returned, which means the stop was not noticed in time.
        ADD_FAILURE() << "the render ran to its end";
    } catch (const SoftProofError& error) {
        EXPECT_STREQ(error.what(), kSoftProofStopped);
    }
    stopper.join();
}

TEST_F(SoftProofImagingTest, CmykArtworkWithoutAProfileShowsItsColour) {
    ASSERT_EQ(VIPS_INIT("soft_proof_preview_test"), 0);
    // Magenta and yellow ink, no cyan or black: a red.
    VipsImage* black = nullptr;
    VipsImage* inks = nullptr;
    VipsImage* cmyk = nullptr;
    ASSERT_EQ(vips_black(&black, 8, 8, "bands", 4, nullptr), 0);
    const double add[4] = {0, 255, 255, 0};
    const double keep[4] = {1, 1, 1, 1};
    // A black pixel times 1 plus the offset is the offset itself, so each pixel becomes 0, 255,
    // 255, 0. "uchar" keeps the result in bytes; without it vips_linear gives floating-point
    // values.
    ASSERT_EQ(vips_linear(black, &inks, keep, add, 4, "uchar", TRUE, nullptr), 0);
    // The copy marks the four bands as ink amounts, so that the TIFF is saved as CMYK.
    ASSERT_EQ(vips_copy(inks, &cmyk, "interpretation", VIPS_INTERPRETATION_CMYK, nullptr), 0);
    const QString file = folder.filePath("inks.tif");
    ASSERT_EQ(vips_tiffsave(cmyk, file.toUtf8().constData(), nullptr), 0);
    for (VipsImage* image : {black, inks, cmyk}) {
        g_object_unref(image);
    }
    const SoftProofImage colour = render(file, SoftProofPlane::color);
    const QColor red = at(colour, 4, 4);
    EXPECT_GT(red.red(), 200);
    EXPECT_LT(red.green(), 60);
    EXPECT_LT(red.blue(), 60);
}

// A file's own profile that cannot be used (cut short after its tag table) counts as none: the
// artwork is taken as sRGB, as an untagged one is, and still proofs and prints.
TEST_F(SoftProofImagingTest, ADamagedEmbeddedProfileIsPassedOver) {
    ASSERT_EQ(VIPS_INIT("soft_proof_preview_test"), 0);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    // With a null buffer lcms only reports the size it needs; the second call writes the bytes.
    cmsSaveProfileToMem(srgb, nullptr, &size);
    // This hides the fixture's member of the same name within the test. render still reads the
    // member, so the proof itself uses the whole CMYK profile and only the artwork carries the
    // damaged one.
    std::vector<std::uint8_t> profile(size);
    cmsSaveProfileToMem(srgb, profile.data(), &size);
    cmsCloseProfile(srgb);
    VipsImage* black = nullptr;
    VipsImage* green = nullptr;
    const double add[3] = {30, 160, 40};
    const double keep[3] = {1, 1, 1};
    ASSERT_EQ(vips_black(&black, 8, 8, "bands", 3, nullptr), 0);
    ASSERT_EQ(vips_linear(black, &green, keep, add, 3, "uchar", TRUE, nullptr), 0);
    g_object_unref(black);
    // The header and the tag table whole, the tags' data cut off.
    constexpr std::size_t kCut = 300;
    // An ICC header takes 128 bytes, the tag count 4 and each tag entry 12, so 300 bytes have room
    // for 14 entries. The profile must be longer than that, or nothing would be cut.
    ASSERT_LT(kCut, profile.size());
    for (const char* name : {"tagged.tif", "tagged.jpg"}) {
        SCOPED_TRACE(name);
        VipsImage* tagged = nullptr;
        // Metadata is set on a copy, so green stays unmarked and serves both formats.
        ASSERT_EQ(vips_copy(green, &tagged, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr),
                  0);
        vips_image_set_blob_copy(tagged, VIPS_META_ICC_NAME, profile.data(), kCut);
        const QString file = folder.filePath(name);
        ASSERT_EQ(vips_image_write_to_file(tagged, file.toUtf8().constData(), nullptr), 0);
        g_object_unref(tagged);
        const SoftProofImage colour = render(file, SoftProofPlane::color);
        ASSERT_EQ(colour.width, 8);
        const QColor inside = at(colour, 4, 4);
        // Only the hue is compared, because JPEG and the trip through CMYK both shift the exact
        // values.
        EXPECT_NEAR(inside.hslHueF(), QColor(30, 160, 40).hslHueF(), 0.05);
    }
    g_object_unref(green);
}

TEST_F(SoftProofImagingTest, TheWhiteModesMaskWhatTheyShould) {
    // Left half near-white, right half black, all opaque.
    QImage image(20, 4, QImage::Format_RGB32);
    for (int x = 0; x < 20; ++x) {
        for (int y = 0; y < 4; ++y) {
            image.setPixelColor(x, y, x < 10 ? QColor(250, 250, 250) : QColor(0, 0, 0));
        }
    }
    const QString file = folder.filePath("halves.png");
    ASSERT_TRUE(image.save(file));
    struct Case {
        const char* mode;
        bool removeBackground;
        std::string content;
        // Expected alpha of the white plane over the near-white half; darkAlpha is the same for
        // the black half.
        int lightAlpha;
        int darkAlpha;
    };
    // With a threshold of 240, the 250 grey counts as background and black does not, yet FillAll
    // covers both even with removal on. The positive gradient follows brightness, giving 250 and
    // 0; the negative one is its complement, 255 - 250 = 5 and 255 - 0 = 255. A job that prints
    // colour only has no white.
    const std::vector<Case> cases = {
        {"FillAll", true, "WhiteAndColor", 255, 255},
        {"AnyColoredPixel", false, "WhiteAndColor", 255, 255},
        {"AnyColoredPixel", true, "WhiteAndColor", 0, 255},
        {"GradientPositive", false, "WhiteAndColor", 250, 0},
        {"GradientNegative", false, "WhiteAndColor", 5, 255},
        {"AnyColoredPixel", false, "ColorOnly", 0, 0},
    };
    for (const Case& c : cases) {
        const SoftProofImage white = render(file, SoftProofPlane::white, [&](SoftProofJob& job) {
            job.white.mode = imaging::whiteModeNamed(c.mode);
            job.removeWhiteBackground = c.removeBackground;
            job.whiteBackgroundThreshold = 240;
            job.printsColor = c.content != "WhiteOnly";
            job.printsWhite = c.content != "ColorOnly";
        });
        // Columns 2 and 17 lie well inside their halves, away from the edge between them at column
        // 10.
        EXPECT_EQ(at(white, 2, 2).alpha(), c.lightAlpha) << c.mode << c.removeBackground;
        EXPECT_EQ(at(white, 17, 2).alpha(), c.darkAlpha) << c.mode << c.removeBackground;
    }
    const SoftProofImage halfWhite =
        render(file, SoftProofPlane::white, [](SoftProofJob& job) { job.white.density = 0.5; });
    // Half density gives 0.5 * 255 = 127.5, rounded up to 128.
    EXPECT_EQ(at(halfWhite, 17, 2).alpha(), 128);
    const SoftProofImage whiteOnly =
        render(file, SoftProofPlane::color, [](SoftProofJob& job) { job.printsColor = false; });
    EXPECT_EQ(at(whiteOnly, 17, 2).alpha(), 0) << "no colour is printed";
}

// The choke reaches as far on the sheet across as down: a cell stretched to twice the height
// takes half as many of the proof's rows. The artwork's edge counts as uncovered, but where
// repeats touch, the white runs on into the next cell as it prints.
TEST_F(SoftProofImagingTest, TheWhiteChokeIsMeasuredOnTheSheetPerAxis) {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(QColor(20, 20, 20));
    const QString file = folder.filePath("dark.png");
    ASSERT_TRUE(image.save(file));
    struct Case {
        const char* what;
        double cellWidthMM;
        double cellHeightMM;
        double chokeMM;
        // Columns expected to be cleared at each side, left and right alike; clearedDown counts
        // rows at the top and the bottom.
        int clearedAcross;
        int clearedDown;
        imaging::Placement repeats = {};
    };
    // Builds only the repeat part of a placement; the cell size is filled in when the job is made.
    const auto columns = [](int count, double spacingMM, int rotation = 0) {
        imaging::Placement p;
        p.columns = count;
        p.spacingMM = spacingMM;
        p.rotationDegrees = rotation;
        return p;
    };
    // A 40 mm square cell holds 40 columns of 1 mm and 20 rows of 2 mm, so 2 mm of choke clears
    // two columns but one row. With square pixels of 1 mm, 1.4 mm rounds to one. Without a cell,
    // 0.17 mm at 300 ppi is 0.17 / 25.4 * 300 = 2.008, so two. Touching columns clear nothing at
    // the sides; a quarter turn makes the touching edges the artwork's top and bottom, and at 45
    // degrees no edge is treated as joined.
    const std::vector<Case> cases = {
        {"no choke", 40, 40, 0.0, 0, 0},
        {"two millimetres, stretched down", 40, 40, 2.0, 2, 1},
        {"reach rounded to whole pixels", 40, 20, 1.4, 1, 1},
        {"no cell yet: the artwork at 300 ppi", 0, 0, 0.17, 2, 2},
        {"columns side by side", 40, 40, 2.0, 0, 1, columns(3, 0)},
        {"columns a millimetre apart", 40, 40, 2.0, 2, 1, columns(3, 1)},
        // Turned a quarter, the artwork's rows run across the page.
        {"columns side by side, turned a quarter", 40, 40, 2.0, 2, 0, columns(3, 0, 90)},
        {"columns side by side, turned an eighth", 40, 40, 2.0, 2, 1, columns(3, 0, 45)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SoftProofImage white = render(file, SoftProofPlane::white, [&](SoftProofJob& job) {
            job.placement = c.repeats;
            // Set after the repeats are assigned, since that assignment replaces the whole
            // placement, its cell size included.
            job.placement.widthMM = c.cellWidthMM;
            job.placement.heightMM = c.cellHeightMM;
            job.artworkWidthPx = 40;
            job.artworkHeightPx = 20;
            job.white.chokeMM = c.chokeMM;
        });
        ASSERT_EQ(white.width, 40);
        for (int x = 0; x < 40; ++x) {
            // Two cleared columns mean x below 2 or from 38 on; with 0 neither side of the test
            // can be true. Row 10 and column 20 run through the middle, so each loop sees the
            // choke of one axis only.
            const bool cleared = x < c.clearedAcross || x >= 40 - c.clearedAcross;
            EXPECT_EQ(at(white, x, 10).alpha(), cleared ? 0 : 255) << "column " << x;
        }
        for (int y = 0; y < 20; ++y) {
            const bool cleared = y < c.clearedDown || y >= 20 - c.clearedDown;
            EXPECT_EQ(at(white, 20, y).alpha(), cleared ? 0 : 255) << "row " << y;
        }
    }
}

// Decoded at full size, wide artwork is scaled across before down, so libvips holds a few of
// its rows at a time and not the many a tall filter window over the full width needs on every
// thread. The measure is libvips' own high water of pixel buffers in this process.
TEST_F(SoftProofImagingTest, WideArtworkIsScaledHoldingOnlyAFewOfItsRows) {
    // The decoded artwork is 16384 * 2048 * 4 bytes, or 128 MiB.
    const QString file = blackPng("wide.png", 16384, 2048, 4);
    // The thread count is a setting of the whole process, so it is put back for later tests. A
    // fixed four keeps the measured memory from depending on the machine's cores.
    const int threads = vips_concurrency_get();
    vips_concurrency_set(4);
    for (const SoftProofPlane plane : {SoftProofPlane::color, SoftProofPlane::white}) {
        const SoftProofImage proof = render(file, plane);
        EXPECT_EQ(proof.width, kSoftProofMaxSide);
        // The artwork is eight times as wide as high, and the proof keeps that: 2048 wide gives
        // 256 rows.
        EXPECT_EQ(proof.height, 256);
    }
    vips_concurrency_set(threads);
    // Down first holds over 300 MB of it.
    EXPECT_LT(vips_tracked_get_mem_highwater(), std::size_t{160} << 20);
}

// The next proof, or a print, may start the moment one ends: nothing of the artwork may still
// be held then, in the image library's memory or open files, however the proof read it.
TEST_F(SoftProofImagingTest, AFinishedProofHoldsNothingOfItsArtwork) {
    QImage photo(1024, 512, QImage::Format_ARGB32);
    photo.fill(QColor(40, 120, 200, 180));
    const QString png = folder.filePath("photo.png");
    const QString jpeg = folder.filePath("photo.jpg");
    ASSERT_TRUE(photo.save(png));
    ASSERT_TRUE(photo.save(jpeg));
    // It stays false: the stoppable renders are given a flag to watch but are not interrupted, so
    // both kinds run to their end.
    const std::atomic<bool> running{false};
    for (const QString& file : {png, jpeg}) {
        for (const bool stoppable : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << file.toStdString() << (stoppable ? ", stoppable" : ""));
            // Taken anew for each file and kind of render, so what one round might leave behind is
            // not counted against the next.
            const std::size_t memory = vips_tracked_get_mem();
            for (const SoftProofPlane plane : {SoftProofPlane::color, SoftProofPlane::white}) {
                render(file, plane,
                       [&](SoftProofJob& job) { job.stop = stoppable ? &running : nullptr; });
            }
            // One MiB of slack is less than a decoded copy of the photo, which is 2 MiB with alpha
            // and 1.5 MiB without, so a copy still held would show.
            EXPECT_LE(vips_tracked_get_mem(), memory + (std::size_t{1} << 20))
                << (vips_tracked_get_mem() - memory) / 1e6 << " MB more";
            EXPECT_EQ(vesk::test::timesOpen(file.toStdString()), 0);
        }
    }
}

// The import's check of artwork wider than the proof leaves the proof its input, whatever the
// format: the page's proofs start from that and not from the artwork file, and show what a proof
// of the file shows whatever the page's settings. Only artwork of the checksum it was kept for
// finds it; it holds nothing open once a proof is done, and goes with the page.
TEST_F(SoftProofImagingTest, AnImportedPageIsProofedFromWhatItsCheckKept) {
    ASSERT_EQ(VIPS_INIT("soft_proof_preview_test"), 0);
    QImage image(2400, 300, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Alpha runs from 55 to 254, so no pixel is fully transparent or fully opaque, and the
            // colours change from pixel to pixel; a shifted or wrongly scaled copy would differ.
            image.setPixelColor(x, y, QColor(x % 256, y % 256, (x + y) % 256, 55 + x % 200));
        }
    }
    const QString png = folder.filePath("wide.png");
    ASSERT_TRUE(image.save(png));
    // The same picture in each format the import takes (JPEG without its alpha).
    const auto saved = [&](const char* name, int (*save)(VipsImage*, const char*)) {
        const QString file = folder.filePath(name);
        VipsImage* decoded = vips_image_new_from_file(png.toUtf8().constData(), nullptr);
        EXPECT_NE(decoded, nullptr);
        EXPECT_EQ(save(decoded, file.toUtf8().constData()), 0);
        g_object_unref(decoded);
        return file;
    };
    const struct {
        const char* format;
        QString file;
    } formats[] = {
        {"PNG", png},
        {"JPEG", saved("wide.jpg",
                       [](VipsImage* in, const char* to) {
                           // JPEG has no alpha channel, so the picture is flattened onto a
                           // background first.
                           VipsImage* flat = nullptr;
                           const int failed =
                               vips_flatten(in, &flat, nullptr) || vips_jpegsave(flat, to, nullptr);
                           g_object_unref(flat);
                           return failed;
                       })},
        {"TIFF", saved("wide.tif", [](VipsImage* in,
                                      const char* to) { return vips_tiffsave(in, to, nullptr); })},
        {"WebP", saved("wide.webp",
                       [](VipsImage* in, const char* to) {
                           return vips_webpsave(in, to, "lossless", TRUE, nullptr);
                       })},
    };
    struct Case {
        const char* what;
        SoftProofPlane plane;
        std::function<void(SoftProofJob&)> edit;
    };
    // The import knows none of these settings. They are applied when the proof is made, so one
    // kept input has to serve all four cases.
    const std::vector<Case> cases = {
        {"colour", SoftProofPlane::color, {}},
        {"mirrored", SoftProofPlane::color, [](SoftProofJob& job) { job.placement.mirror = true; }},
        {"lighter", SoftProofPlane::color, [](SoftProofJob& job) { job.color.inks.color = 0.4; }},
        {"white", SoftProofPlane::white, [](SoftProofJob& job) { job.white.chokeMM = 0.5; }},
    };
    WorkFolder work(folder.filePath("cache").toStdString());
    // Lists files only; empty folders left behind do not count as something still kept.
    const auto filesIn = [&](const std::filesystem::path& at) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(at)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
        return files;
    };
    for (const auto& [format, file] : formats) {
        SCOPED_TRACE(format);
        const ProjectLimits limits;
        const ProjectPage page =
            PageBuilder(work, limits).importImage(file.toStdString(), imaging::neverStopped());
        // Has to hold before the checksum is dereferenced in the next check and in the renders
        // below.
        ASSERT_TRUE(page.artworkCrc);
        ASSERT_TRUE(std::filesystem::is_regular_file(
            ArtworkImaging::keptProofInputFile(page.artworkFile, *page.artworkCrc)));
        const QString artwork = QString::fromStdString(page.artworkFile.string());
        // Without a checksum the proof decodes the artwork file; with one it looks for the input
        // kept for that checksum.
        const auto proof = [&](const Case& c, std::optional<std::uint32_t> crc) {
            return render(artwork, c.plane, [&](SoftProofJob& job) {
                if (c.edit) {
                    c.edit(job);
                }
                job.artworkCrc = crc;
            });
        };
        // These must be rendered while the artwork file is still whole, as they are what the kept
        // input is compared with.
        std::vector<SoftProofImage> ofTheFile;
        for (const Case& c : cases) {
            ofTheFile.push_back(proof(c, std::nullopt));
        }
        // The artwork file's bytes are others now: only what the check kept still shows the
        // picture.
        {
            // Closed at the end of the block, so the new bytes are on disk before the next proof
            // starts.
            QFile replaced(artwork);
            ASSERT_TRUE(replaced.open(QIODevice::WriteOnly | QIODevice::Truncate));
            replaced.write("not an image");
        }
        const std::size_t memory = vips_tracked_get_mem();
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].what);
            const SoftProofImage kept = proof(cases[i], page.artworkCrc);
            ASSERT_EQ(kept.width, ofTheFile[i].width);
            ASSERT_EQ(kept.height, ofTheFile[i].height);
            // Byte for byte, with no tolerance: starting from the kept input must give the same
            // pixels as decoding the file, even after scaling, colour conversion and choke.
            EXPECT_EQ(std::memcmp(kept.pixels.get(), ofTheFile[i].pixels.get(),
                                  std::size_t(kept.width) * kept.height * 4),
                      0);
        }
        EXPECT_LE(vips_tracked_get_mem(), memory + (std::size_t{1} << 20));
        for (const std::filesystem::path& held : filesIn(work.path())) {
            EXPECT_EQ(vesk::test::timesOpen(held), 0) << held;
        }
        // Flipping the lowest bit gives a checksum nothing was kept for. The proof then turns to
        // the artwork file, which no longer holds an image, and fails.
        EXPECT_THROW(proof(cases[0], *page.artworkCrc ^ 1), SoftProofError)
            << "artwork of other bytes is decoded from its file";
        // Discarding the page must remove the kept input along with the artwork, which also leaves
        // the work folder without files for the next format.
        PageBuilder::discard(page);
        EXPECT_EQ(filesIn(work.path()), std::vector<std::filesystem::path>{});
    }
}

// Artwork read row by row is turned upright once it is scaled.
TEST_F(SoftProofImagingTest, ArtworkStoredOnItsSideIsShownUpright) {
    ASSERT_EQ(VIPS_INIT("soft_proof_preview_test"), 0);
    QImage image(60, 20, QImage::Format_RGB32);
    image.fill(QColor(240, 240, 240));
    // A single dark column on light grey marks the stored left edge, so a wrong turn or a mirrored
    // one would put it somewhere else.
    for (int y = 0; y < 20; ++y) {
        image.setPixelColor(0, y, QColor(20, 20, 20));
    }
    const QString plain = folder.filePath("plain.png");
    ASSERT_TRUE(image.save(plain));
    VipsImage* stored = vips_image_new_from_file(plain.toUtf8().constData(), nullptr);
    ASSERT_NE(stored, nullptr);
    VipsImage* turned = nullptr;
    // The orientation is written to a copy, because an image opened from a file may be shared and
    // its metadata should not be changed.
    ASSERT_EQ(vips_copy(stored, &turned, nullptr), 0);
    // Shown turned a quarter clockwise: the dark first column becomes the top row.
    vips_image_set_int(turned, VIPS_META_ORIENTATION, 6);
    const QString file = folder.filePath("on-its-side.tif");
    ASSERT_EQ(vips_tiffsave(turned, file.toUtf8().constData(), nullptr), 0);
    g_object_unref(turned);
    g_object_unref(stored);
    const SoftProofImage colour = render(file, SoftProofPlane::color);
    // A quarter turn swaps the sides: 60 x 20 as stored becomes 20 x 60 as shown.
    ASSERT_EQ(colour.width, 20);
    ASSERT_EQ(colour.height, 60);
    // The dark edge has lightness 20 and the rest 240; the limits of 100 and 180 leave room for
    // the colour conversion and still tell the two apart.
    EXPECT_LT(at(colour, 10, 0).lightness(), 100);
    EXPECT_GT(at(colour, 10, 30).lightness(), 180);
}

}  // namespace
