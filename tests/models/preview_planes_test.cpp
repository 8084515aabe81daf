// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The preview planes of the application state over the fake engine's soft proofs.
#include "models/preview_planes.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <QSignalSpy>

#include "models_test_support.h"
#include "records/print_settings.h"

using namespace vesk;
using namespace std::chrono_literals;
using models::PreviewMode;

namespace {

// Both pixels get the same colour, so reading pixel (0, 0) is enough to tell which plane an image
// came from.
QImage filled(QColor color) {
    QImage image(2, 1, QImage::Format_RGBA8888);
    image.fill(color);
    return image;
}

// Leaves building the state to the tests, because one of them needs a state that has no controller
// yet.
class PreviewPlanesTest : public test::ModelsTest {
protected:
    void SetUp() override {
        ModelsTest::SetUp();
        // The two proofs must differ in colour, or a test could not tell the planes apart. The
        // same keys turn up in proofRequests, in the order the planes were asked for.
        model.proofs["color"] = test::proofOf(filled(Qt::cyan));
        model.proofs["white"] = test::proofOf(filled(Qt::gray));
    }

    // Goes through the state on each call, so a state has to exist first, and a test may replace
    // the state without holding a stale reference.
    models::PreviewPlanes& planes() { return state->previewPlanes(); }

    // Past the coordinator's wait and the engine's polls.
    void render() { advance(models::SoftProofCoordinator<QImage>::kDebounce + 100ms); }

    // Only the planes asked for are there: rendered in the mode that asks for just them.
    void showOnly(bool color, bool white) {
        // Drops what an earlier case rendered. With both flags false this is all that happens, and
        // both planes stay empty.
        planes().invalidatePreview();
        if (color || white) {
            // Leaves the model in the mode used for rendering, so a caller that wants another mode
            // has to set it afterwards.
            planes().setPreviewMode(color && white ? PreviewMode::overlay
                                    : color        ? PreviewMode::color
                                                   : PreviewMode::white);
            planes().generatePreview(settings->settings());
            render();
        }
    }
};

TEST_F(PreviewPlanesTest, GeneratePreviewAsksForThePlanesOfTheModeOncePossible) {
    // Builds the state without initializing it, so there is no controller: the call below must
    // neither reach the engine nor keep page 4.
    state = makeState();
    planes().generatePreview(settings->settings(), false, 4);
    render();
    EXPECT_TRUE(model.proofRequests.empty());
    EXPECT_EQ(planes().sourcePageIndex(), 0) << "not stored without a controller";
    state->dispose();

    initializeState();
    planes().generatePreview(settings->settings(), false, 4);
    render();
    // Not forced, and nothing was invalidated since the last render, so the colour plane is reused
    // and the list keeps one entry.
    planes().generatePreview(settings->settings());
    render();
    EXPECT_EQ(model.proofRequests, std::vector<std::string>{"color"}) << "the plane is current";
    // The last argument forces a render even though the plane is current, which adds the second
    // "color".
    planes().generatePreview(settings->settings(), true);
    render();
    planes().setPreviewMode(PreviewMode::white);
    planes().generatePreview(settings->settings(), true);
    render();
    // Overlay needs both planes. The colour plane from the forced render and the white one just
    // made still count, so no request is added.
    planes().setPreviewMode(PreviewMode::overlay);
    planes().generatePreview(settings->settings());
    render();
    EXPECT_EQ(model.proofRequests, (std::vector<std::string>{"color", "color", "white"}))
        << "forced, then overlay found both planes current";
    // After this neither plane is current, so overlay asks for both again, colour before white.
    planes().invalidatePreview();
    planes().generatePreview(settings->settings());
    render();
    EXPECT_EQ(model.proofRequests,
              (std::vector<std::string>{"color", "color", "white", "color", "white"}));
    // Page 4 was given once; the later calls without an index, invalidatePreview() included, kept
    // it.
    EXPECT_EQ(planes().sourcePageIndex(), 4);
    EXPECT_EQ(planes().previewError(), std::nullopt);
}

TEST_F(PreviewPlanesTest, InvalidateRaisesTheRevisionAndDropsThePlanesEvenWithoutAController) {
    initializeState();
    showOnly(true, false);
    ASSERT_TRUE(planes().colorPreviewImage().has_value());
    state->disposeController();
    // Read after the controller is gone, so the difference below counts just the two
    // invalidations.
    const qint64 revision = planes().previewRevision();
    planes().invalidatePreview(3);
    // There is no plane left to drop, yet the revision rises again; without an index the page
    // stays at 3.
    planes().invalidatePreview();
    EXPECT_EQ(planes().previewRevision(), revision + 2);
    EXPECT_EQ(planes().sourcePageIndex(), 3);
    EXPECT_EQ(planes().colorPreviewImage(), std::nullopt);
}

TEST_F(PreviewPlanesTest, AModeChangeNotifiesAndRendersNothing) {
    initializeState();
    QSignalSpy changed(&planes(), &core::Observable::changed);
    // Colour is already the mode, so setting it again is no change and sends no notification.
    planes().setPreviewMode(PreviewMode::color);
    EXPECT_EQ(changed.count(), 0);
    planes().setPreviewMode(PreviewMode::overlay);
    planes().setPreviewMode(PreviewMode::white);
    // Each change: the coordinator's own notification, then the planes'.
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(planes().previewMode(), PreviewMode::white);
    // Waits past the debounce, so a render that a mode change had scheduled would show up in the
    // requests.
    render();
    EXPECT_TRUE(model.proofRequests.empty()) << "a mode change renders nothing by itself";
}

TEST_F(PreviewPlanesTest, TheActiveImageFollowsTheMode) {
    initializeState();
    // The expected pixels come from the same helper as the proofs, so both sides go through the
    // same colour conversion.
    const QRgb color = filled(Qt::cyan).pixel(0, 0);
    const QRgb white = filled(Qt::gray).pixel(0, 0);
    struct Case {
        PreviewMode mode;
        bool hasColor;
        bool hasWhite;
        // Empty when the mode has no image to show.
        std::optional<QRgb> active;
    };
    // Colour and white show their own plane or nothing, even when the other one is there. Overlay
    // prefers colour and falls back to white: without colour but with white it shows the gray
    // pixel.
    const std::vector<Case> cases = {
        {PreviewMode::color, true, true, color},
        {PreviewMode::color, false, true, std::nullopt},
        {PreviewMode::white, true, true, white},
        {PreviewMode::white, true, false, std::nullopt},
        {PreviewMode::overlay, true, true, color},
        {PreviewMode::overlay, false, true, white},
        {PreviewMode::overlay, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        // The mode must be set after this, since showOnly() changes it. A mode change renders
        // nothing, so a missing plane stays missing.
        showOnly(c.hasColor, c.hasWhite);
        planes().setPreviewMode(c.mode);
        const std::optional<QImage> active = planes().activePreviewImage();
        EXPECT_EQ(active ? std::optional(active->pixel(0, 0)) : std::nullopt, c.active)
            << models::previewModeText(c.mode).toStdString() << c.hasColor << c.hasWhite;
    }
}

// A render pushes the waiting edits first, so the engine renders what the operator sees; edits
// the engine refuses render nothing.
TEST_F(PreviewPlanesTest, ARenderPushesTheEditsFirstAndFailuresReadAsTheirMessage) {
    initializeState();
    // Leaves an edit pending that the engine has not seen; the preview request itself has to push
    // it.
    settings->setWhiteChokeMM(0.5);
    planes().generatePreview(settings->settings());
    render();
    ASSERT_EQ(model.applied.size(), 1u);
    EXPECT_EQ(model.applied[0].whiteChokeMM, 0.5);
    EXPECT_EQ(model.proofRequests, std::vector<std::string>{"color"});

    // Arranges a fault, forces a render, since the colour plane may still be current, and runs the
    // clock long enough for a proof that never finishes to time out. Faults are not undone between
    // calls, so they add up.
    const auto failure = [&](const std::function<void()>& arrange) {
        arrange();
        planes().generatePreview(settings->settings(), true);
        advance(61s, 20ms);
        return planes().previewError().value_or("<none>");
    };
    EXPECT_EQ(failure([&] { model.proofs["color"].error = "Native soft-proof rendering failed."; }),
              "Native soft-proof rendering failed.")
        << "an engine failure by its message";
    // The error set above is still there, but a proof that keeps rendering ends in the timeout
    // message instead.
    EXPECT_EQ(failure([&] { model.proofs["color"].rendering = true; }),
              "TimeoutException: Native soft-proof rendering timed out.");
    // Taken after the two failures, which may have asked for proofs themselves, so the last check
    // covers just the refused apply.
    const auto renders = model.proofRequests.size();
    EXPECT_EQ(failure([&] {
                  model.applyStatus = 3;
                  settings->setWhiteChokeMM(0.6);
              }),
              "Bad state: Unable to apply runtime settings for soft proof.");
    EXPECT_EQ(model.proofRequests.size(), renders) << "nothing rendered over refused edits";
}

TEST_F(PreviewPlanesTest, EngineResultsBecomeImagesThatOwnTheirPixels) {
    // One red pixel with alpha 0x80, which is 128, and one opaque blue pixel. The length is given
    // because the bytes contain zeros, where a plain C string would end.
    records::PreviewResult result{2, 1, QByteArray("\xff\x00\x00\x80\x00\x00\xff\xff", 8)};
    const QImage image = models::PreviewPlanes::previewResultToImage(result);
    // Overwrites the source buffer: an image that merely pointed into it would now read as zeros.
    result.pixels.fill('\0');
    EXPECT_EQ(image.size(), QSize(2, 1));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(255, 0, 0, 128));
    EXPECT_EQ(image.pixelColor(1, 0), QColor(0, 0, 255, 255));
    try {
        // A 2 × 2 image at four bytes a pixel needs 16 bytes, but 8 are given, so the conversion
        // must throw rather than read past the end.
        models::PreviewPlanes::previewResultToImage({2, 2, QByteArray(8, '\0')});
        ADD_FAILURE() << "too few bytes decoded";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.text(),
                  "FormatException: A 2 × 2 soft proof cannot hold 8 bytes of RGBA pixels.");
    }
}

TEST_F(PreviewPlanesTest, DisposeReleasesThePlanesAndEndsTheModel) {
    initializeState();
    showOnly(true, false);
    QSignalSpy changed(&planes(), &core::Observable::changed);
    planes().dispose();
    // A second dispose must be harmless and, like the first, send no notification.
    planes().dispose();
    EXPECT_EQ(planes().colorPreviewImage(), std::nullopt);
    const auto renders = model.proofRequests.size();
    planes().setPreviewMode(PreviewMode::white);
    // Forced, so that a live model would certainly render; after disposal it must ask the engine
    // for nothing.
    planes().generatePreview(settings->settings(), true);
    render();
    EXPECT_EQ(model.proofRequests.size(), renders);
    EXPECT_EQ(changed.count(), 0);
}

}  // namespace
