// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Soft-proof previews and the drop-size fine scan over an engine defined in the test.
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <gtest/gtest.h>
#include <sys/mman.h>

#include "ffi_test_support.h"
#include "support/thrown.h"

using namespace vesk;
using namespace std::chrono_literals;

namespace {

// One poll answer: the status, the image it fills in and the text it leaves in the error slot.
struct PollAnswer {
    // 0 keeps the wrapper polling, 1 delivers the image and -1 ends the preview empty. The other
    // values used in these tests, 2 and -7, end it as a failure.
    int status = 0;
    RipImageData image{};
    // No value and an empty string are separate cases for the wrapper to handle; both lead to its
    // default failure message.
    std::optional<std::string> error;
};

// The preview and fine-scan functions of the test's engine; everything else is FakeEngine's.
struct PreviewEngine {
    // The engine functions are plain C function pointers and cannot capture anything, so they
    // reach the running test's state through this pointer. The fixture sets it before a controller
    // is created and clears it on destruction.
    static PreviewEngine* current;

    // Returned for each preview request and expected back in each poll. Tests set it to 0 to stand
    // for a request the engine did not take.
    std::uint64_t requestId = 7;
    std::deque<PollAnswer> polls;  // an empty queue answers 0: still rendering
    // What the options call returns; false stands for a refusal, after which the wrapper must not
    // release anything.
    bool optionsAnswer = true;
    RipDropSizeFineScanOptions options{};
    std::optional<std::string> exportAnswer;

    std::vector<std::string> requestedPlanes;
    // Fake-clock times, so the polling interval and the deadline can be compared exactly.
    std::vector<core::TimePoint> pollTimes;
    // The pointers are only recorded and never freed, because the pixel memory belongs to the
    // test.
    std::vector<const std::uint8_t*> freedPixels;
    int optionReleases = 0;
    std::vector<std::string> exports;  // output path | channel | mode | density

    // Must be set before the first poll, which reads the time through it.
    test::FakeScheduler* scheduler = nullptr;
};
PreviewEngine* PreviewEngine::current = nullptr;

// A 1 GiB block of zero pages, readable without being backed by memory until written.
struct GibibyteOfZeros {
    // 2^30 is 1073741824 bytes, exactly what a 16384 by 16384 image needs at 4 bytes a pixel.
    static constexpr std::size_t kSize = std::size_t{1} << 30;
    GibibyteOfZeros()
        : bytes(static_cast<std::uint8_t*>(mmap(
              nullptr, kSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0))) {}
    ~GibibyteOfZeros() { munmap(bytes, kSize); }
    // Holds MAP_FAILED when the mapping could not be made, so a test compares it before using the
    // block.
    std::uint8_t* bytes;
};

// Maps each engine function name to its replacement. The unary plus turns a captureless lambda
// into the function pointer that symbolAddress takes. The table is built once and can serve each
// test, since the functions look up PreviewEngine::current when they are called.
const std::map<std::string, void*>& previewSymbols() {
    using E = PreviewEngine;
    static const std::map<std::string, void*> symbols = {
        {"rip_controller_request_preview",
         test::symbolAddress(+[](RipController*, char* plane) -> std::uint64_t {
             // Copies the text, so the record stays valid whatever the caller does with its
             // argument after the call.
             E::current->requestedPlanes.emplace_back(plane);
             return E::current->requestId;
         })},
        {"rip_controller_poll_preview_checked",
         test::symbolAddress(
             +[](RipController*, std::uint64_t id, RipImageData* image, char** error) {
                 E& e = *E::current;
                 EXPECT_EQ(id, e.requestId);
                 // Recorded before the queue is looked at, so polls answered with "still
                 // rendering" are counted too.
                 e.pollTimes.push_back(e.scheduler->now());
                 if (e.polls.empty()) {
                     // The image and the error slot are left untouched in this case.
                     return 0;
                 }
                 // Taken by value because pop_front() destroys the queued element that front()
                 // refers to.
                 const PollAnswer answer = e.polls.front();
                 e.polls.pop_front();
                 *image = answer.image;
                 *error = test::FakeEngine::current().handOut(answer.error);
                 return answer.status;
             })},
        {"rip_free_pixels", test::symbolAddress(+[](std::uint8_t* pixels) {
             E::current->freedPixels.push_back(pixels);
         })},
        {"rip_controller_drop_size_fine_scan_options",
         test::symbolAddress(+[](RipController*, RipDropSizeFineScanOptions* options) {
             *options = E::current->options;
             // The structure is filled in even when the answer is false; the wrapper has to go by
             // the returned value.
             return E::current->optionsAnswer;
         })},
        {"rip_free_drop_size_fine_scan_options",
         test::symbolAddress(+[](RipDropSizeFineScanOptions*) { ++E::current->optionReleases; })},
        {"rip_controller_export_drop_size_fine_scan_and_import",
         test::symbolAddress(+[](RipController*, RipDropSizeFineScanRequest* request) {
             // Joined into one string so that a test can compare a whole request at once.
             // std::to_string writes six decimals, so a density of 0.6 appears as 0.600000.
             E::current->exports.push_back(
                 std::string(request->outputPath) + "|" + request->channel + "|" +
                 std::to_string(request->compareMode) + "|" + std::to_string(request->density));
             return test::FakeEngine::current().handOut(E::current->exportAnswer);
         })},
    };
    return symbols;
}

// Connects the wrapper to a PreviewEngine owned by the fixture. The constructor installs the
// functions and SetUp() then creates the controller, so they are in place before the first engine
// call. Tests script the answers in engineSide, run an operation and inspect what was recorded
// there. Time comes from the fake scheduler, so nothing really waits.
class PreviewWrapperTest : public test::WrapperTest {
protected:
    PreviewWrapperTest() {
        PreviewEngine::current = &engineSide;
        engineSide.scheduler = &scheduler;
        engine.define(previewSymbols());
    }
    ~PreviewWrapperTest() override { PreviewEngine::current = nullptr; }

    void SetUp() override { initializeAndCreate(); }

    // Runs a preview of the white plane while moving the fake clock on by the given step. The
    // small default step lets a timer fire at its own time; the timeout test passes a larger one
    // to cover a minute in few steps.
    std::shared_ptr<test::Outcome<records::PreviewResult>> preview(
        core::Duration step = core::Duration(1)) {
        return drive(scheduler, wrapper->generatePreview(QStringLiteral("white")), step);
    }

    // What the preview ended with: its size in bytes, or the text of its failure.
    QString ending(const test::Outcome<records::PreviewResult>& outcome) const {
        // The order matters: an error is reported first, then a missing value. The separate text
        // for an unfinished preview keeps one that hangs from being taken for one that ended
        // empty.
        if (outcome.error) {
            return outcome.errorText();
        }
        if (!outcome.value) {
            return QStringLiteral("<unfinished>");
        }
        return QStringLiteral("%1 bytes").arg(outcome.value->pixels.size());
    }

    PreviewEngine engineSide;
    // 20000 bytes, enough for a 100 by 50 image. The parentheses select the constructor with a
    // count and a fill value; braces would make a list of elements.
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(std::size_t{100} * 50 * 4, 0x5a);
};

TEST_F(PreviewWrapperTest, PollsEvery20MsAndCopiesThePixelsBeforeHandingThemBack) {
    // Marks the first and the last byte, so that a copy which is shifted or cut short is noticed.
    pixels[0] = 1;
    pixels.back() = 2;
    // Two default answers have status 0, so the image arrives with the third poll, 60 ms after the
    // start.
    engineSide.polls = {{}, {}, {1, RipImageData{100, 50, 4, pixels.data()}, std::nullopt}};
    const core::TimePoint begin = scheduler.now();
    const auto outcome = preview();
    ASSERT_TRUE(outcome->done);
    ASSERT_FALSE(outcome->error) << outcome->errorText().toStdString();
    EXPECT_EQ(engineSide.requestedPlanes, std::vector<std::string>{"white"});
    EXPECT_EQ(engineSide.pollTimes,
              (std::vector<core::TimePoint>{begin + 20ms, begin + 40ms, begin + 60ms}));
    EXPECT_EQ(outcome->value->width, 100);
    EXPECT_EQ(outcome->value->height, 50);
    ASSERT_EQ(outcome->value->pixels.size(), 20000);
    EXPECT_EQ(outcome->value->pixels.front(), 1);
    EXPECT_EQ(outcome->value->pixels.back(), 2);
    // The engine gets back the very pointer it handed out, once.
    EXPECT_EQ(engineSide.freedPixels, std::vector<const std::uint8_t*>{pixels.data()});
    // The copy is the result's own.
    std::fill(pixels.begin(), pixels.end(), 0);
    EXPECT_EQ(outcome->value->pixels.back(), 2);
}

TEST_F(PreviewWrapperTest, AnswersOtherThanAnImageEndThePreview) {
    struct Case {
        int status;
        std::optional<std::string> error;
        QString ending;
    };
    // With -1 the preview ends empty even if there is an error text. Every other status here is a
    // failure that shows the engine's text, or the default message when the text is missing or
    // empty.
    const std::vector<Case> cases = {
        {-1, std::string("ignored"), "0 bytes"},
        {2, std::nullopt, "FfiException: Native soft-proof rendering failed."},
        {2, std::string(), "FfiException: Native soft-proof rendering failed."},
        {2, std::string("The ICC profile cannot be read."),
         "FfiException: The ICC profile cannot be read."},
        {-7, std::string("Worker stopped."), "FfiException: Worker stopped."},
    };
    for (const Case& c : cases) {
        engineSide.polls = {{c.status, {}, c.error}};
        engineSide.pollTimes.clear();
        const auto outcome = preview();
        EXPECT_EQ(ending(*outcome), c.ending) << c.status;
        // Each of these answers is final. A second poll would find the queue empty and go on
        // waiting.
        EXPECT_EQ(engineSide.pollTimes.size(), 1u);
    }

    engineSide.requestId = 0;
    engineSide.pollTimes.clear();
    EXPECT_EQ(ending(*preview()), "0 bytes") << "a request the engine did not take";
    // Without a request number there is nothing to ask about, so the preview ends without a single
    // poll.
    EXPECT_TRUE(engineSide.pollTimes.empty());
}

// Every pixel buffer handed over goes back exactly once, whatever its header says.
TEST_F(PreviewWrapperTest, ImageHeadersAreCheckedBeforeAnythingIsRead) {
    struct Case {
        const char* what;
        RipImageData image;
        QString ending;
    };
    // Only 20000 bytes lie behind this pointer. The oversized headers below claim far more, so
    // reading before checking would run past the buffer.
    std::uint8_t* const some = pixels.data();
    // Empty dimensions are an empty result, a wrong pixel size is a format error and anything over
    // 1 GiB is a state error. 32768 * 32768 * 4 is 2^32, which wraps to 0 in 32 bits. The INT_MAX
    // product is about 1.8e19, beyond the signed 64-bit maximum of about 9.2e18. 16384 * 16385 * 4
    // exceeds the limit by one row of 65536 bytes.
    const std::vector<Case> cases = {
        {"no pixels", {100, 50, 4, nullptr}, "0 bytes"},
        {"no width", {0, 50, 4, some}, "0 bytes"},
        {"negative height", {100, -50, 4, some}, "0 bytes"},
        {"no bytes per pixel", {100, 50, 0, some}, "0 bytes"},
        {"three bytes a pixel",
         {100, 50, 3, some},
         "FormatException: Native soft-proof image has 3 bytes per pixel; expected 4."},
        {"eight bytes a pixel",
         {10, 5, 8, some},
         "FormatException: Native soft-proof image has 8 bytes per pixel; expected 4."},
        {"4 GiB", {32768, 32768, 4, some}, "Bad state: native returned oversized image"},
        {"a size that overflows 64 bits in a naive product",
         {INT_MAX, INT_MAX, 4, some},
         "Bad state: native returned oversized image"},
        {"one row over 1 GiB",
         {16384, 16385, 4, some},
         "Bad state: native returned oversized image"},
    };
    for (const Case& c : cases) {
        // The status is 1 throughout, so the header alone decides how the preview ends.
        engineSide.polls = {{1, c.image, std::nullopt}};
        engineSide.freedPixels.clear();
        EXPECT_EQ(ending(*preview()), c.ending) << c.what;
        // A null pointer is not handed back; every other buffer is, including those whose header
        // was refused.
        EXPECT_EQ(engineSide.freedPixels.size(), c.image.pixels != nullptr ? 1u : 0u) << c.what;
    }
}

TEST_F(PreviewWrapperTest, ExactlyOneGibibyteIsAccepted) {
    const GibibyteOfZeros block;
    ASSERT_NE(block.bytes, MAP_FAILED);
    engineSide.polls = {{1, RipImageData{16384, 16384, 4, block.bytes}, std::nullopt}};
    const auto outcome = preview();
    // The limit itself is allowed. The result holds its own copy, so this test really needs a
    // gigabyte of memory.
    EXPECT_EQ(ending(*outcome), "1073741824 bytes");
    EXPECT_EQ(engineSide.freedPixels, std::vector<const std::uint8_t*>{block.bytes});
}

TEST_F(PreviewWrapperTest, ARenderStillRunningAfter60sTimesOut) {
    const core::TimePoint begin = scheduler.now();
    // The step equals the polling interval, so the 60 seconds pass in 3000 steps with one poll in
    // each.
    const auto outcome = preview(20ms);
    EXPECT_EQ(ending(*outcome), "TimeoutException: Native soft-proof rendering timed out.");
    // The deadline is tested before each wait: the last poll falls on it.
    EXPECT_EQ(engineSide.pollTimes.size(), 3000u);
    // The poll at 59.98 s is still before the deadline, so one more wait begins and its poll falls
    // on 60 s. The next test of the deadline then ends the preview.
    EXPECT_EQ(engineSide.pollTimes.back(), begin + 60s);
}

TEST_F(PreviewWrapperTest, AControllerDisposedOrReplacedDuringAWaitEndsItEmpty) {
    // In the second round a new controller already exists when the wait ends, so checking that
    // there is some controller would not be enough: the preview must notice that it is no longer
    // its own.
    for (const bool replace : {false, true}) {
        engineSide.pollTimes.clear();
        auto outcome = test::start(wrapper->generatePreview(QStringLiteral("color")));
        // Passes the poll at 20 ms and stops in the middle of the wait for the one at 40 ms.
        scheduler.advance(30ms);
        QCoreApplication::processEvents();
        ASSERT_EQ(engineSide.pollTimes.size(), 1u);
        wrapper->disposeController();
        if (replace) {
            const auto created = create();
            ASSERT_FALSE(created->error);
        }
        // Moves to 50 ms, past the moment when the next poll would have been due.
        scheduler.advance(20ms);
        QCoreApplication::processEvents();
        ASSERT_TRUE(outcome->done) << replace;
        EXPECT_EQ(ending(*outcome), "0 bytes") << replace;
        EXPECT_EQ(engineSide.pollTimes.size(), 1u) << "no poll of a controller that has gone";
        // The plain disposal leaves no controller, and the next round needs one.
        if (!replace) {
            ASSERT_FALSE(create()->error);
        }
    }
}

// At close the scheduler goes with the wrapper, so a poll waiting for its next tick would never
// resume: its frame, and the frames awaiting it, would be left behind.
TEST_F(PreviewWrapperTest, APreviewWaitingWhenTheWrapperIsDestroyedEndsEmptyAtOnce) {
    auto outcome = test::start(wrapper->generatePreview(QStringLiteral("color")));
    scheduler.advance(30ms);
    QCoreApplication::processEvents();
    ASSERT_EQ(engineSide.pollTimes.size(), 1u);
    // The check that follows comes without moving the clock or running the event loop, so the
    // preview has to end during the destruction itself.
    wrapper.reset();
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(ending(*outcome), "0 bytes");
    EXPECT_EQ(scheduler.pendingCount(), 0u) << "no timer left for the ended wait";
    // Goes past the time of the next poll to show that nothing left behind still calls the engine.
    scheduler.advance(20ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(engineSide.pollTimes.size(), 1u) << "no poll after the wrapper has gone";
}

TEST_F(PreviewWrapperTest, FineScanOptionsAreCopiedAndReleasedOnce) {
    char k[] = "K";
    char c[] = "C";
    // The null entry in the middle must become an empty string and keep its place, so that the
    // later channels do not move up.
    char* channels[] = {k, nullptr, c};
    const double nan = std::nan("");
    engineSide.options = {channels, 3, 3.5, nan, 14.0, 2, true, false, 3};
    // Writes the byte directly, because assigning 7 to a bool would store it as 1.
    std::memset(&engineSide.options.counterpartSelectable, 7, 1);  // any non-zero byte is true
    const records::NativeDropSizeFineScanOptions options = wrapper->dropSizeFineScanOptions();
    EXPECT_EQ(options.channels, (QStringList{"K", "", "C"}));
    EXPECT_EQ(options.dropSize1, 3.5);
    // NaN is unequal even to itself, so it needs isnan() instead of a comparison.
    EXPECT_TRUE(std::isnan(options.dropSize2));
    EXPECT_EQ(options.dropSize3, 14.0);
    EXPECT_EQ(options.dropModeCode, 2);
    EXPECT_TRUE(options.available);
    EXPECT_TRUE(options.counterpartSelectable);
    EXPECT_EQ(options.counterpartMask, 3);
    EXPECT_EQ(engineSide.optionReleases, 1);

    // A null list with a count of 0 is a valid empty list, and its options are still released.
    engineSide.options = {nullptr, 0, nan, nan, nan, 0, false, false, 0};
    EXPECT_TRUE(wrapper->dropSizeFineScanOptions().channels.isEmpty());
    EXPECT_EQ(engineSide.optionReleases, 2);

    // A null list that claims two channels contradicts itself and is rejected as a format error.
    // The test asks only for the exception type, not its wording.
    engineSide.options = {nullptr, 2, nan, nan, nan, 0, false, false, 0};
    EXPECT_NE(
        test::thrownMessage<core::FormatException>([&] { wrapper->dropSizeFineScanOptions(); }),
        test::kNothingThrown);
    EXPECT_EQ(engineSide.optionReleases, 3) << "released also when the copy fails";

    engineSide.optionsAnswer = false;
    EXPECT_EQ(test::thrownText<core::RipNativeOperationException>(
                  [&] { wrapper->dropSizeFineScanOptions(); }),
              "Drop-size fine-scan options could not be loaded.");
    EXPECT_EQ(engineSide.optionReleases, 3) << "nothing to release after a refusal";
}

TEST_F(PreviewWrapperTest, TheExportSendsNoOutputPathAndAnswersTheEnginesText) {
    engineSide.exportAnswer = "/cache/fine-scan/K.png";
    // The caller's path must not reach the engine: the recorded requests begin with "|", which
    // means an empty output path.
    const records::DropSizeFineScanExportRequest request{"/elsewhere/mine.png", "K", 2, 0.6};
    EXPECT_EQ(wrapper->exportDropSizeFineScanAndImport(request), "/cache/fine-scan/K.png");
    // An engine that returns no text gives the caller an empty string.
    engineSide.exportAnswer.reset();
    EXPECT_EQ(wrapper->exportDropSizeFineScanAndImport(request), "");
    EXPECT_EQ(engineSide.exports, (std::vector<std::string>{"|K|2|0.600000", "|K|2|0.600000"}));
}

TEST_F(PreviewWrapperTest, WithoutAControllerEveryOperationIsAStateError) {
    wrapper->disposeController();
    // The preview reports the missing controller through its outcome, while the two fine-scan
    // calls below throw it directly.
    EXPECT_EQ(ending(*preview()), "Bad state: Controller not created");
    EXPECT_EQ(test::thrownText<core::StateError>([&] { wrapper->dropSizeFineScanOptions(); }),
              "Bad state: Controller not created");
    EXPECT_EQ(
        test::thrownText<core::StateError>([&] { wrapper->exportDropSizeFineScanAndImport({}); }),
        "Bad state: Controller not created");
    // The check comes before the request, so the engine never hears of the preview.
    EXPECT_TRUE(engineSide.requestedPlanes.empty());
}

}  // namespace
