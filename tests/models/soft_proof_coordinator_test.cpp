// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The soft-proof coordinator on the fake clock, with every engine render held open until the
// test answers it.
#include "models/soft_proof_coordinator.h"

#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

#include <QCoreApplication>

#include "core/task.h"
#include "support/fake_scheduler.h"

using namespace vesk;
using namespace std::chrono_literals;
using models::SoftProofPlane;
using models::SoftProofTextureSignatures;
using records::PrintSettings;

namespace {

constexpr auto kColor = SoftProofPlane::color;
constexpr auto kWhite = SoftProofPlane::white;
const QList<SoftProofPlane> kOverlay = {kColor, kWhite};

// Numbered, so each release can be counted per texture.
struct FakeTexture {
    int id = 0;
    bool operator==(const FakeTexture&) const = default;
};

using Coordinator = models::SoftProofCoordinator<FakeTexture>;

records::PreviewResult someResult() {
    return {2, 1, QByteArray(8, '\x7f')};
}

class SoftProofCoordinatorTest : public testing::Test {
protected:
    struct Render {
        SoftProofPlane plane;
        core::Completer<records::PreviewResult> answer;
    };

    SoftProofCoordinatorTest() {
        coordinator = std::make_unique<Coordinator>(
            scheduler,
            Coordinator::Callbacks{
                [this](const PrintSettings&) {
                    ++applies;
                    return ready(applyAnswer);
                },
                [this](const records::PreviewResult&) { return ready(FakeTexture{++lastId}); },
                [this](FakeTexture& texture) { ++disposals[texture.id]; },
                [this](SoftProofPlane plane) {
                    renders.push_back(std::make_unique<Render>(Render{plane, {}}));
                    return renders.back()->answer.future();
                }});
        QObject::connect(coordinator.get(), &core::Observable::changed,
                         [this] { ++notifications; });
    }

    template <typename T>
    static QCoro::Task<T> ready(T value) {
        co_return value;
    }

    bool schedule(const PrintSettings& settings, const QList<SoftProofPlane>& planes = {kColor},
                  bool force = false, qint64 revision = 0) {
        return coordinator->schedule(
            force, planes, settings,
            SoftProofTextureSignatures::fromSettings(settings, 0, revision));
    }

    // Lets queued resumptions run and moves the clock.
    void advance(core::Duration delta = 0ms) {
        QCoreApplication::processEvents();
        scheduler.advance(delta);
        QCoreApplication::processEvents();
    }

    // Answers the oldest open render.
    void answer(records::PreviewResult result = someResult()) {
        ASSERT_FALSE(renders.empty());
        std::unique_ptr<Render> render = std::move(renders.front());
        renders.pop_front();
        render->answer.complete(std::move(result));
        advance();
    }

    std::vector<SoftProofPlane> openPlanes() const {
        std::vector<SoftProofPlane> planes;
        for (const auto& render : renders) {
            planes.push_back(render->plane);
        }
        return planes;
    }

    // Renders the planes for `settings` to completion.
    void show(const PrintSettings& settings, const QList<SoftProofPlane>& planes = kOverlay) {
        ASSERT_TRUE(schedule(settings, planes));
        advance(Coordinator::kDebounce);
        for (qsizetype i = 0; i < planes.size(); ++i) {
            answer();
        }
        ASSERT_FALSE(coordinator->rendering());
    }

    int colorId() const { return coordinator->colorTexture().value_or(FakeTexture{}).id; }
    int whiteId() const { return coordinator->whiteTexture().value_or(FakeTexture{}).id; }
    QString errorText() const { return core::errorText(coordinator->error()); }

    void expectEachDisposedOnce() const {
        for (const auto& [id, count] : disposals) {
            EXPECT_EQ(count, 1) << "texture " << id;
        }
    }

    test::FakeScheduler scheduler;
    std::deque<std::unique_ptr<Render>> renders;
    std::map<int, int> disposals;
    bool applyAnswer = true;
    int applies = 0;
    int lastId = 0;
    int notifications = 0;
    PrintSettings base;
    PrintSettings other{{.brightness = 1.5}};
    // Last, so it goes first: what it releases at the end is still counted.
    std::unique_ptr<Coordinator> coordinator;
};

TEST_F(SoftProofCoordinatorTest, ARepeatedRequestNeitherRestartsTheWaitNorRendersAgain) {
    EXPECT_TRUE(schedule(base));
    advance(100ms);
    EXPECT_FALSE(schedule(base));
    advance(49ms);
    EXPECT_TRUE(renders.empty());
    advance(1ms);
    EXPECT_EQ(openPlanes(), std::vector{kColor});
    EXPECT_TRUE(coordinator->rendering());

    EXPECT_FALSE(schedule(base)) << "the same request while it renders";
    answer();
    EXPECT_EQ(colorId(), 1);
    EXPECT_FALSE(coordinator->rendering());
    EXPECT_FALSE(schedule(base)) << "the texture already shows it";
    advance(1s);
    EXPECT_EQ(coordinator->diagnostics().requestedRenders, 1);
    EXPECT_EQ(coordinator->diagnostics().convertedRenders, 1);
    EXPECT_EQ(applies, 1);
}

TEST_F(SoftProofCoordinatorTest, AChangeAndBackDropsThePendingRender) {
    show(base, {kColor});
    EXPECT_TRUE(schedule(other));
    const int before = notifications;
    EXPECT_FALSE(schedule(base));
    EXPECT_EQ(notifications, before) << "nothing was rendering";
    advance(1s);
    EXPECT_TRUE(renders.empty());
    EXPECT_EQ(coordinator->diagnostics().requestedRenders, 1);
    EXPECT_EQ(colorId(), 1);
}

TEST_F(SoftProofCoordinatorTest, ForceRendersCurrentPlanesAndRestartsAnEqualPendingWait) {
    show(base, {kColor});
    EXPECT_TRUE(schedule(base, {kColor}, true));
    advance(100ms);
    EXPECT_TRUE(schedule(base, {kColor}, true));
    advance(149ms);
    EXPECT_TRUE(renders.empty());
    advance(1ms);
    answer();
    EXPECT_EQ(colorId(), 2);
    expectEachDisposedOnce();
    EXPECT_EQ(disposals.count(1), 1u) << "the replaced texture";
}

// Which planes render again after one setting changes, with both planes on screen.
TEST_F(SoftProofCoordinatorTest, OverlayRendersOnlyThePlanesWhoseSignatureChanged) {
    struct Case {
        const char* change;
        PrintSettings::Params before;
        std::function<void(PrintSettings&)> edit;
        std::vector<SoftProofPlane> rendered;
    };
    const std::vector<Case> cases = {
        {"white choke", {}, [](PrintSettings& s) { s.whiteChokeMM = 0.8; }, {kWhite}},
        {"white mode", {}, [](PrintSettings& s) { s.whitePlateMode = "FillAll"; }, {kWhite}},
        {"output profile",
         {},
         [](PrintSettings& s) { s.cmykProfilePath = "/icc/b.icc"; },
         {kColor}},
        {"intent", {}, [](PrintSettings& s) { s.renderingIntent = "saturation"; }, {kColor}},
        {"brightness, tone unused by white",
         {},
         [](PrintSettings& s) { s.brightness = 1.2; },
         {kColor}},
        {"brightness, fill all with background removal",
         {.whitePlateMode = "FillAll", .removeWhiteBackground = true},
         [](PrintSettings& s) { s.brightness = 1.2; },
         {kColor}},
        {"threshold, fill all",
         {.whitePlateMode = "FillAll", .removeWhiteBackground = true},
         [](PrintSettings& s) { s.whiteBackgroundThreshold = 100; },
         {kColor}},
        {"brightness, gradient",
         {.whitePlateMode = "GradientPositive"},
         [](PrintSettings& s) { s.brightness = 1.2; },
         {kColor, kWhite}},
        {"gamma, background removal",
         {.removeWhiteBackground = true},
         [](PrintSettings& s) { s.gamma = 2.0; },
         {kColor, kWhite}},
        {"content mode",
         {},
         [](PrintSettings& s) { s.printContentMode = "ColorOnly"; },
         {kColor, kWhite}},
        // The engine reflects both planes for a mirrored print.
        {"mirror",
         {},
         [](PrintSettings& s) { s.effectiveMirrorHorizontal = true; },
         {kColor, kWhite}},
        {"an ink's density", {}, [](PrintSettings& s) { s.cyanDensity = 0.8; }, {kColor}},
        {"colour density", {}, [](PrintSettings& s) { s.colorDensity = 0.9; }, {kColor}},
        {"white density", {}, [](PrintSettings& s) { s.whiteDensity = 0.7; }, {kWhite}},
        {"artwork size, choked",
         {.whiteChokeMM = 0.5, .imageWidthMM = 80, .imageHeightMM = 60},
         [](PrintSettings& s) { s.imageHeightMM = 120; },
         {kWhite}},
        {"artwork size, no choke",
         {.whiteChokeMM = 0, .imageWidthMM = 80, .imageHeightMM = 60},
         [](PrintSettings& s) { s.imageWidthMM = 160; },
         {}},
        // Where repeats touch, the choke continues across them instead of ending at the cell.
        {"repeats, choked",
         {.whiteChokeMM = 0.5,
          .imageWidthMM = 80,
          .imageHeightMM = 60,
          .layoutRepeatMode = "array"},
         [](PrintSettings& s) { s.layoutArrayColumns = 3; },
         {kWhite}},
        {"spacing between repeats, choked",
         {.whiteChokeMM = 0.5,
          .imageWidthMM = 80,
          .imageHeightMM = 60,
          .layoutRepeatMode = "array",
          .layoutArrayRows = 2},
         [](PrintSettings& s) { s.layoutArraySpacingMM = 10; },
         {kWhite}},
        // A quarter turn lays the artwork's width down the sheet, where the choke is measured.
        {"turn, choked",
         {.whiteChokeMM = 0.5, .imageWidthMM = 80, .imageHeightMM = 60},
         [](PrintSettings& s) { s.imageRotationDegrees = 90; },
         {kWhite}},
        {"repeats, no choke",
         {.whiteChokeMM = 0, .imageWidthMM = 80, .imageHeightMM = 60, .layoutRepeatMode = "array"},
         [](PrintSettings& s) { s.layoutArrayColumns = 3; },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        coordinator->invalidate();
        renders.clear();
        const PrintSettings before(c.before);
        show(before);
        PrintSettings after = before;
        c.edit(after);
        EXPECT_EQ(schedule(after, kOverlay), !c.rendered.empty());
        advance(Coordinator::kDebounce);
        std::vector<SoftProofPlane> rendered;
        while (!renders.empty()) {
            rendered.push_back(renders.front()->plane);
            answer();
        }
        EXPECT_EQ(rendered, c.rendered);
    }
}

TEST_F(SoftProofCoordinatorTest, ASupersededCycleIsReleasedAndNeverReplacesTheNewerTexture) {
    EXPECT_TRUE(schedule(base));
    advance(Coordinator::kDebounce);  // cycle 1 renders `base`
    EXPECT_TRUE(schedule(other));
    advance(Coordinator::kDebounce);  // cycle 2 renders `other`
    ASSERT_EQ(renders.size(), 2u);

    // The newer cycle ends first; the older one's late result must not replace it.
    std::unique_ptr<Render> older = std::move(renders.front());
    renders.pop_front();
    answer();
    EXPECT_EQ(colorId(), 1);
    EXPECT_FALSE(coordinator->rendering());
    older->answer.complete(someResult());
    advance();
    EXPECT_EQ(colorId(), 1);
    EXPECT_EQ(disposals, (std::map<int, int>{{2, 1}}));
    EXPECT_EQ(coordinator->diagnostics().discardedStaleRenders, 1);
    EXPECT_FALSE(coordinator->error());
}

TEST_F(SoftProofCoordinatorTest, AStaleCycleLeavesTheNewerCyclesInFlightEntryInPlace) {
    show(base, {kColor});
    EXPECT_TRUE(schedule(other));
    advance(Coordinator::kDebounce);  // cycle 1 renders `other`
    EXPECT_FALSE(schedule(base)) << "back to what is shown: cycle 1 is abandoned";
    EXPECT_FALSE(coordinator->rendering());
    EXPECT_TRUE(schedule(other));
    advance(Coordinator::kDebounce);  // cycle 2 renders `other` again
    ASSERT_EQ(renders.size(), 2u);
    EXPECT_TRUE(coordinator->rendering());

    answer();  // cycle 1's result: stale, released
    EXPECT_EQ(coordinator->diagnostics().discardedStaleRenders, 1);
    EXPECT_TRUE(coordinator->rendering()) << "cycle 2 still runs";
    EXPECT_FALSE(schedule(other)) << "cycle 2 still renders exactly this";
    advance(1s);
    EXPECT_EQ(renders.size(), 1u);

    answer();
    EXPECT_EQ(colorId(), 3);
    EXPECT_FALSE(coordinator->rendering());
    EXPECT_EQ(coordinator->diagnostics().requestedRenders, 3);
    expectEachDisposedOnce();
}

TEST_F(SoftProofCoordinatorTest, AnOverlappingRequestKeepsRenderingUntilTheNewerCycleEnds) {
    EXPECT_TRUE(schedule(base, kOverlay));
    advance(Coordinator::kDebounce);
    EXPECT_TRUE(schedule(other, kOverlay));
    advance(Coordinator::kDebounce);
    answer();  // cycle 1, colour: stale
    EXPECT_TRUE(coordinator->rendering());
    answer();  // cycle 2, colour
    answer();  // cycle 1, white: stale
    EXPECT_TRUE(coordinator->rendering());
    answer();  // cycle 2, white
    EXPECT_FALSE(coordinator->rendering());
    EXPECT_EQ(coordinator->diagnostics().discardedStaleRenders, 2);
    EXPECT_EQ(colorId(), 2);
    EXPECT_EQ(whiteId(), 4);
    EXPECT_EQ(disposals, (std::map<int, int>{{1, 1}, {3, 1}}));
}

TEST_F(SoftProofCoordinatorTest, InvalidateMidCycleReleasesEveryTextureOnce) {
    show(base, {kColor});
    EXPECT_TRUE(schedule(other, kOverlay));
    advance(Coordinator::kDebounce);
    coordinator->invalidate();
    EXPECT_FALSE(coordinator->rendering());
    EXPECT_FALSE(coordinator->colorTexture());
    EXPECT_EQ(disposals, (std::map<int, int>{{1, 1}}));

    answer();  // colour, stale
    answer();  // white, stale
    EXPECT_FALSE(coordinator->colorTexture());
    EXPECT_FALSE(coordinator->whiteTexture());
    EXPECT_FALSE(coordinator->error());
    EXPECT_FALSE(coordinator->rendering());
    EXPECT_EQ(disposals, (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
    EXPECT_EQ(coordinator->diagnostics().discardedStaleRenders, 2);

    EXPECT_TRUE(schedule(base, {kColor})) << "nothing is current after invalidate";
}

TEST_F(SoftProofCoordinatorTest, FailuresOfTheCurrentCycleBecomeItsError) {
    applyAnswer = false;
    EXPECT_TRUE(schedule(base, kOverlay));
    advance(Coordinator::kDebounce);
    EXPECT_TRUE(renders.empty());
    EXPECT_EQ(coordinator->diagnostics().requestedRenders, 0);
    EXPECT_EQ(errorText(), "Bad state: Unable to apply runtime settings for soft proof.");
    EXPECT_FALSE(coordinator->rendering());

    applyAnswer = true;
    show(base, kOverlay);
    EXPECT_FALSE(coordinator->error()) << "cleared by the next cycle";
    EXPECT_TRUE(schedule(PrintSettings({.printContentMode = "ColorOnly"}), kOverlay));
    advance(Coordinator::kDebounce);
    answer();
    answer(records::PreviewResult{});
    EXPECT_EQ(colorId(), 3);
    EXPECT_EQ(whiteId(), 2) << "an empty result leaves the plane as it was";
    EXPECT_EQ(errorText(), "Bad state: No white soft proof.");
}

TEST_F(SoftProofCoordinatorTest, DisposeReleasesTexturesOnceAndAWaitingCycleRendersNoMore) {
    show(base, kOverlay);
    EXPECT_TRUE(schedule(other, kOverlay));
    advance(Coordinator::kDebounce);
    coordinator->dispose();
    EXPECT_EQ(disposals, (std::map<int, int>{{1, 1}, {2, 1}}));
    const int after = notifications;

    coordinator.reset();  // the cycle outlives its coordinator
    answer();
    EXPECT_TRUE(renders.empty()) << "nothing more is rendered for a disposed coordinator";
    EXPECT_EQ(notifications, after);
    expectEachDisposedOnce();
}

}  // namespace
