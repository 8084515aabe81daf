// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The preview planes over a soft-proof source that records what it is asked.
#include "models/preview_planes.h"

#include <gtest/gtest.h>
#include <vector>

#include <QSignalSpy>

#include "core/errors.h"
#include "fake_settings_sync.h"
#include "ffi/rip_ffi_wrapper.h"
#include "records/print_settings.h"
#include "support/coro_test.h"
#include "support/fake_scheduler.h"

using namespace vesk;
using models::PreviewMode;
using models::SoftProofDisplayMode;
using models::SoftProofPlane;

namespace {

class RecordingSource final : public models::SoftProofSource {
public:
    struct Request {
        bool force;
        QList<SoftProofPlane> planes;
        double brightness;
        qint64 sourcePageIndex;
        qint64 revision;
        bool operator==(const Request&) const = default;
    };

    bool schedule(bool force, const QList<SoftProofPlane>& planes,
                  const records::PrintSettings& settings, qint64 sourcePageIndex,
                  qint64 revision) override {
        requests.push_back({force, planes, settings.brightness, sourcePageIndex, revision});
        return true;
    }
    void invalidate() override { ++invalidations; }
    void setDisplayMode(SoftProofDisplayMode mode) override { modes.push_back(mode); }
    std::optional<QImage> colorTexture() const override { return color; }
    std::optional<QImage> whiteTexture() const override { return white; }
    bool rendering() const override { return busy; }
    std::exception_ptr error() const override { return failure; }
    models::SoftProofDiagnostics& diagnostics() override { return counters; }
    void dispose() override {
        ++disposals;
        models::SoftProofSource::dispose();
    }

    std::vector<Request> requests;
    int invalidations = 0;
    int disposals = 0;
    std::vector<SoftProofDisplayMode> modes;
    std::optional<QImage> color;
    std::optional<QImage> white;
    bool busy = false;
    std::exception_ptr failure;
    models::SoftProofDiagnostics counters;
};

class PreviewPlanesTest : public testing::Test {
protected:
    PreviewPlanesTest() {
        planes = std::make_unique<models::PreviewPlanes>(
            scheduler, wrapper, settings, [this] { return initialized; },
            [this](core::Scheduler&, models::SoftProofCallbacks given) {
                callbacks = std::move(given);
                auto made = std::make_unique<RecordingSource>();
                source = made.get();
                return made;
            });
    }

    test::FakeScheduler scheduler;
    ffi::RipFfiWrapper wrapper{scheduler, nullptr};
    bool initialized = true;
    test::FakeSettingsSync settings;
    models::SoftProofCallbacks callbacks;
    RecordingSource* source = nullptr;
    std::unique_ptr<models::PreviewPlanes> planes;
};

TEST_F(PreviewPlanesTest, GeneratePreviewAsksForThePlanesOfTheModeOncePossible) {
    const records::PrintSettings settings({.brightness = 1.25});
    initialized = false;
    planes->generatePreview(settings, false, 4);
    EXPECT_TRUE(source->requests.empty());
    EXPECT_EQ(planes->sourcePageIndex(), 0) << "not stored without a controller";

    initialized = true;
    using R = RecordingSource::Request;
    planes->generatePreview(settings, false, 4);
    planes->setPreviewMode(PreviewMode::white);
    planes->generatePreview(settings, true);
    planes->setPreviewMode(PreviewMode::overlay);
    planes->invalidatePreview();
    planes->generatePreview(settings);
    EXPECT_EQ(
        source->requests,
        (std::vector<R>{{false, {SoftProofPlane::color}, 1.25, 4, 0},
                        {true, {SoftProofPlane::white}, 1.25, 4, 0},
                        {false, {SoftProofPlane::color, SoftProofPlane::white}, 1.25, 4, 1}}));
}

TEST_F(PreviewPlanesTest, InvalidateRaisesTheRevisionAndStoresThePageEvenWithoutAController) {
    initialized = false;
    planes->invalidatePreview(3);
    planes->invalidatePreview();
    EXPECT_EQ(planes->previewRevision(), 2);
    EXPECT_EQ(planes->sourcePageIndex(), 3);
    EXPECT_EQ(source->invalidations, 2);
}

TEST_F(PreviewPlanesTest, AModeChangeReachesTheCoordinatorAndNotifiesOnce) {
    QSignalSpy changed(planes.get(), &core::Observable::changed);
    planes->setPreviewMode(PreviewMode::color);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(source->modes.empty());
    planes->setPreviewMode(PreviewMode::overlay);
    planes->setPreviewMode(PreviewMode::white);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(source->modes,
              (std::vector{SoftProofDisplayMode::overlay, SoftProofDisplayMode::white}));
    EXPECT_TRUE(source->requests.empty()) << "a mode change renders nothing by itself";

    source->notifyListeners();
    EXPECT_EQ(changed.count(), 3) << "the coordinator's notifications are the planes' own";
}

TEST_F(PreviewPlanesTest, TheActiveImageFollowsTheMode) {
    QImage color(1, 1, QImage::Format_RGBA8888);
    color.fill(Qt::cyan);
    QImage white(1, 1, QImage::Format_RGBA8888);
    white.fill(Qt::gray);
    struct Case {
        PreviewMode mode;
        bool hasColor;
        bool hasWhite;
        std::optional<QRgb> active;
    };
    const std::vector<Case> cases = {
        {PreviewMode::color, true, true, color.pixel(0, 0)},
        {PreviewMode::color, false, true, std::nullopt},
        {PreviewMode::white, true, true, white.pixel(0, 0)},
        {PreviewMode::white, true, false, std::nullopt},
        {PreviewMode::overlay, true, true, color.pixel(0, 0)},
        {PreviewMode::overlay, false, true, white.pixel(0, 0)},
        {PreviewMode::overlay, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        planes->setPreviewMode(c.mode);
        source->color = c.hasColor ? std::optional(color) : std::nullopt;
        source->white = c.hasWhite ? std::optional(white) : std::nullopt;
        const std::optional<QImage> active = planes->activePreviewImage();
        EXPECT_EQ(active ? std::optional(active->pixel(0, 0)) : std::nullopt, c.active)
            << models::previewModeText(c.mode).toStdString() << c.hasColor << c.hasWhite;
    }
}

TEST_F(PreviewPlanesTest, AnEngineFailureReadsAsItsMessageAndOthersAsTheirText) {
    EXPECT_EQ(planes->previewError(), std::nullopt);
    const std::vector<std::pair<std::exception_ptr, QString>> cases = {
        {std::make_exception_ptr(core::FfiException("Native soft-proof rendering failed.")),
         "Native soft-proof rendering failed."},
        {std::make_exception_ptr(core::StateError("No white soft proof.")),
         "Bad state: No white soft proof."},
        {std::make_exception_ptr(core::TimeoutException("Native soft-proof rendering timed out.")),
         "TimeoutException: Native soft-proof rendering timed out."},
    };
    for (const auto& [failure, text] : cases) {
        source->failure = failure;
        EXPECT_EQ(planes->previewError(), text);
    }
}

TEST_F(PreviewPlanesTest, TheCallbacksDecodeOwnedImagesApplySettingsAndRenderThroughTheWrapper) {
    records::PreviewResult result{2, 1, QByteArray("\xff\x00\x00\x80\x00\x00\xff\xff", 8)};
    const auto image = test::drive(scheduler, callbacks.toTexture(result));
    ASSERT_TRUE(image->value) << image->errorText().toStdString();
    result.pixels.fill('\0');
    EXPECT_EQ(image->value->size(), QSize(2, 1));
    EXPECT_EQ(image->value->pixelColor(0, 0), QColor(255, 0, 0, 128));
    EXPECT_EQ(image->value->pixelColor(1, 0), QColor(0, 0, 255, 255));

    const auto wrong = test::drive(scheduler, callbacks.toTexture({2, 2, QByteArray(8, '\0')}));
    EXPECT_EQ(wrong->errorText(),
              "FormatException: A 2 × 2 soft proof cannot hold 8 bytes of RGBA pixels.");

    // The engine renders the edits it holds: a refused push renders nothing.
    const auto applied = test::drive(scheduler, callbacks.applySettings(records::PrintSettings()));
    EXPECT_EQ(applied->value, true);
    settings.refusal = models::kSettingsNotAppliedError;
    const auto refused = test::drive(scheduler, callbacks.applySettings(records::PrintSettings()));
    EXPECT_EQ(refused->value, false);
    EXPECT_EQ(settings.pushes, 2);

    // The wrapper has no engine here, so its own refusal shows the render went to it.
    const auto rendered = test::drive(scheduler, callbacks.renderPlane(SoftProofPlane::white));
    EXPECT_EQ(rendered->errorText(), "Bad state: FFI not initialized");
}

TEST_F(PreviewPlanesTest, DisposeDisposesTheCoordinatorOnceAndEndsTheModel) {
    QSignalSpy changed(planes.get(), &core::Observable::changed);
    planes->dispose();
    planes->dispose();
    EXPECT_EQ(source->disposals, 1);
    planes->setPreviewMode(PreviewMode::white);
    planes->generatePreview(records::PrintSettings());
    EXPECT_TRUE(source->requests.empty());
    EXPECT_EQ(changed.count(), 0);
}

}  // namespace
