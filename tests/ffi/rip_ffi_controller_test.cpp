// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include <algorithm>
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/errors.h"
#include "ffi/progress_stream_controller.h"
#include "ffi/rip_ffi_wrapper.h"
#include "ffi_test_support.h"

using namespace std::chrono_literals;
using namespace vesk;
using test::FakeEngine;
using test::WrapperTest;

namespace {

// The scripted poll function speaks in these two codes and in negative numbers. 0 keeps the
// creation loop waiting for its next wake, 1 ends it and makes it read the controller slot, and
// the negative answers used below end it as a failure.
constexpr std::int32_t kPending = 0;
constexpr std::int32_t kDone = 1;

// Opening the library and binding its symbols are traced in the same log, so they are filtered out
// here. The log is not emptied between creations; a test that makes several must look at the last
// entry instead of comparing the whole list.
QStringList creationTrace(const test::TraceLog& log) {
    QStringList events = log.events();
    events.removeIf([](const QString& e) { return !e.startsWith("ffi.controller."); });
    return events;
}

}  // namespace

using ControllerCreationTest = WrapperTest;

TEST_F(ControllerCreationTest, PollsAtOnceThenEvery50MsAndInstallsTheController) {
    initialize();
    // The expected times are absolute, so initialize() must leave the fake clock at 0 for this
    // comparison to hold.
    std::vector<core::TimePoint> polls;
    engine.pollCreate = [&](std::uint64_t id, RipController** controller, char**) {
        EXPECT_EQ(id, 1u);
        polls.push_back(scheduler.now());
        // The first two polls answer pending and the third delivers, which gives wakes at 0, 50
        // and 100 ms.
        if (polls.size() < 3) {
            return kPending;
        }
        *controller = FakeEngine::handle(7);
        return kDone;
    };
    // Read before the creation, because the check further down is only that installing a
    // controller changes the number.
    const std::uint64_t generation = wrapper->controllerGeneration();

    const auto outcome = create();

    ASSERT_TRUE(outcome->done);
    EXPECT_FALSE(outcome->error) << outcome->errorText().toStdString();
    EXPECT_EQ(polls, (std::vector<core::TimePoint>{0ms, 50ms, 100ms}));
    EXPECT_EQ(engine.createRoots,
              (std::vector<std::vector<std::string>>{{"/res", "/user", "/cache"}}));
    EXPECT_NE(wrapper->controllerGeneration(), generation);
    EXPECT_EQ(
        creationTrace(log),
        (QStringList{"ffi.controller.create.begin", "ffi.controller.initialize.begin",
                     "ffi.controller.create.complete", "ffi.controller.initialize.complete"}));
    // With the argument 3 an entry keeps the detail behind its name. Of the three roots, the
    // resource root is the one traced.
    EXPECT_EQ(log.events(3).filter("ffi.controller.create.begin"),
              QStringList{"ffi.controller.create.begin | /res"});

    // The controller is the one the engine handed back.
    wrapper->disposeController();
    // Handle 7 differs from request id 1, so a wrapper that mixed up the id and the controller
    // would fail here.
    EXPECT_EQ(engine.destroyed, std::vector<RipController*>{FakeEngine::handle(7)});
}

TEST_F(ControllerCreationTest, FailuresCarryTheEngineTextOrTheFixedOne) {
    initialize();
    struct Case {
        std::function<std::int32_t(std::uint64_t, RipController**, char**)> poll;
        QString error;
    };
    // What decides the wording is whether the engine set a text at all: a null slot gives the
    // fixed sentence, while an empty text is passed on as it is. Answering done with a null
    // controller counts as a failure too.
    const std::vector<Case> cases = {
        {[](std::uint64_t, RipController**, char** error) {
             *error = FakeEngine::current().handOut(std::string("roots unusable"));
             return -1;
         },
         "FfiException: roots unusable"},
        // An empty engine text is still the engine's text.
        {[](std::uint64_t, RipController**, char** error) {
             *error = FakeEngine::current().handOut(std::string());
             return -3;
         },
         "FfiException: "},
        {[](std::uint64_t, RipController**, char**) { return -1; },
         "FfiException: Native controller initialization failed."},
        {[](std::uint64_t, RipController**, char**) { return kDone; },
         "FfiException: Native controller initialization returned null."},
        {[](std::uint64_t, RipController**, char** error) {
             *error = FakeEngine::current().handOut(std::string("\xff\xfe"));
             // These two bytes cannot be decoded as UTF-8, so the decoding error takes the place
             // of the engine's failure.
             return -1;
         },
         "FormatException: Invalid UTF-8 text."},
    };
    // All cases run on one wrapper, so each failure must also leave it able to begin the next
    // creation.
    for (const Case& c : cases) {
        engine.pollCreate = c.poll;
        const auto outcome = create();
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(outcome->errorText(), c.error);
        EXPECT_EQ(creationTrace(log).last(), "ffi.controller.initialize.failed");
        EXPECT_THROW(wrapper->status(), core::StateError);
    }
    // Concluded requests are not cancelled.
    EXPECT_TRUE(engine.cancelled.empty());
}

TEST_F(ControllerCreationTest, AnUnscheduledRequestFailsWithoutPolling) {
    initialize();
    // Id 0 is the engine's way of saying that no request was made, so there is nothing to poll.
    engine.nextCreateId = 0;
    const auto outcome = create();
    EXPECT_EQ(outcome->errorText(),
              "FfiException: Native controller initialization could not be scheduled.");
    EXPECT_EQ(engine.calls["rip_controller_poll_create"], 0);
}

TEST_F(ControllerCreationTest, WithoutBindingsItFailsAndIsTraced) {
    // initialize() is left out on purpose. The failure arrives through the outcome instead of
    // being thrown at the call, and no begin event precedes it in the trace.
    const auto outcome = create();
    EXPECT_EQ(outcome->errorText(), "Bad state: FFI not initialized");
    EXPECT_EQ(creationTrace(log), QStringList{"ffi.controller.initialize.failed"});
}

// The engine never answers, so the loop's own limit has to end the wait. The request is still open
// at that point and is therefore cancelled, unlike one the engine has concluded.
TEST_F(ControllerCreationTest, ARequestStillPendingAfter30sTimesOutAndCancelsItself) {
    initialize();
    int polls = 0;
    engine.pollCreate = [&](std::uint64_t, RipController**, char**) {
        ++polls;
        return kPending;
    };
    const auto outcome = create(50ms);
    EXPECT_EQ(outcome->errorText(),
              "TimeoutException: Native controller initialization exceeded 30 seconds.");
    EXPECT_EQ(polls, 601);  // at 0, 50, ..., 30000 ms: the last one finds 30 s gone
    EXPECT_EQ(engine.cancelled, std::vector<std::uint64_t>{1});
}

TEST_F(ControllerCreationTest, AMissingPollFunctionFailsAndCancelsTheRequest) {
    initialize();
    // Functions are looked up at their first call, so the gap shows only after the request has
    // begun. That is why request 1 has to be cancelled.
    engine.missing = {"rip_controller_poll_create"};
    const auto outcome = create();
    EXPECT_EQ(outcome->errorText(), "fake: undefined symbol: rip_controller_poll_create");
    EXPECT_EQ(engine.cancelled, std::vector<std::uint64_t>{1});
}

// A creation taken over during its wait: by a second creation (whose request must stay
// untouched), by a disposal, or by the wrapper going away.
namespace {

// The values index the name table in takeOverName(), so a new one needs its name at the same
// position there.
enum class TakeOver { secondCreation, disposal, wrapperDestruction };

const char* takeOverName(TakeOver takeOver) {
    constexpr const char* names[] = {"BySecondCreation", "ByDisposal", "ByWrapperDestruction"};
    return names[static_cast<int>(takeOver)];
}

// GoogleTest finds this by argument-dependent lookup, which requires it to stay in the namespace
// of the enum. Failure messages then show the name instead of raw bytes.
void PrintTo(TakeOver takeOver, std::ostream* out) {
    *out << takeOverName(takeOver);
}

}  // namespace

// Lets a test act in the middle of a creation. A request stays pending until the test enters its
// id in `answers`; the next poll then concludes it, with a controller handle numbered like the
// request, so request 2 yields handle 2.
class SupersededCreationTest : public WrapperTest, public testing::WithParamInterface<TakeOver> {
protected:
    void SetUp() override {
        initialize();
        engine.pollCreate = [this](std::uint64_t id, RipController** controller, char**) {
            polled.push_back(id);
            if (answers.count(id) == 0) {
                return kPending;
            }
            *controller = FakeEngine::handle(static_cast<int>(id));
            return answers[id];
        };
    }

    // Unlike create(), this returns while the creation is still waiting.
    std::shared_ptr<test::Outcome<void>> startCreation() {
        return test::start(wrapper->createControllerWithRoots("/res", "/user", "/cache"));
    }

    // Moves the clock in 50 ms steps, because the loop sets up one wait at a time and a single
    // jump would wake it once. Events are processed before each step so that a resumed loop can
    // register its next wait, and once more for what the last step woke. Times are rounded up: 70
    // ms moves the clock by 100 ms.
    void advance(core::Duration time) {
        for (auto elapsed = 0ms; elapsed < time; elapsed += 50ms) {
            QCoreApplication::processEvents();
            scheduler.advance(50ms);
        }
        QCoreApplication::processEvents();
    }

    std::vector<std::uint64_t> polled;
    std::map<std::uint64_t, std::int32_t> answers;
};

// The takeover cancels the request at once, but the loop itself sleeps on until its next wake.
// There it must notice that it was superseded and end without another poll or a second cancel.
TEST_P(SupersededCreationTest, StopsAtItsNextWakeWithoutPollingOrCancellingAgain) {
    const auto first = startCreation();
    advance(10s);
    ASSERT_FALSE(first->done);

    std::shared_ptr<test::Outcome<void>> second;
    switch (GetParam()) {
        case TakeOver::secondCreation:
            second = startCreation();
            break;
        case TakeOver::disposal:
            wrapper->disposeController();
            break;
        case TakeOver::wrapperDestruction:
            wrapper.reset();
            break;
    }
    EXPECT_EQ(engine.cancelled, std::vector<std::uint64_t>{1});
    // Counted for id 1 alone, since a second creation adds its own polls to the same list.
    const auto pollsOfTheFirst = std::count(polled.begin(), polled.end(), 1u);
    answers[1] = kDone;  // a late answer the engine would give; a superseded loop never reads it

    advance(50ms);
    ASSERT_TRUE(first->done);
    EXPECT_EQ(first->errorText(), "Bad state: Native controller initialization was superseded.");
    EXPECT_EQ(std::count(polled.begin(), polled.end(), 1u), pollsOfTheFirst);
    EXPECT_EQ(engine.cancelled, std::vector<std::uint64_t>{1});
    // The first creation never installed a controller, so there is none to destroy.
    EXPECT_TRUE(engine.destroyed.empty());
    EXPECT_TRUE(log.events().contains("ffi.controller.initialize.failed"));
    if (!wrapper) {
        return;
    }
    // This holds for the second creation as well, because its request is still pending here.
    EXPECT_THROW(wrapper->status(), core::StateError);

    if (second) {
        // The second creation's request survived the first one's failure.
        answers[2] = kDone;
        advance(50ms);
        ASSERT_TRUE(second->done);
        EXPECT_FALSE(second->error) << second->errorText().toStdString();
        // Without an installed controller this call would throw, so its success shows that the
        // second one is in place.
        EXPECT_NO_THROW(wrapper->isBusy());
        wrapper->disposeController();
        EXPECT_EQ(engine.destroyed, std::vector<RipController*>{FakeEngine::handle(2)});
        EXPECT_EQ(engine.cancelled, std::vector<std::uint64_t>{1});
    }
}

// With the prefix left empty, the test names start directly with the fixture.
INSTANTIATE_TEST_SUITE_P(, SupersededCreationTest,
                         testing::Values(TakeOver::secondCreation, TakeOver::disposal,
                                         TakeOver::wrapperDestruction),
                         [](const testing::TestParamInfo<TakeOver>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique.
                             return std::string(takeOverName(info.param));
                         });

using ControllerDisposalTest = WrapperTest;

TEST_F(ControllerDisposalTest, UnregistersThenDestroysOnceAndRepeatsHarmlessly) {
    initializeAndCreate();
    // A listener is attached first so that the disposal has a registration to withdraw; the null
    // registration checked below is that withdrawal.
    wrapper->onRuntimeReadinessChanged([] {});
    wrapper->disposeController();
    wrapper->disposeController();

    EXPECT_EQ(engine.registrations.back(), nullptr);
    EXPECT_EQ(engine.destroyed, std::vector<RipController*>{FakeEngine::handle(1)});
    // Readiness can still be asked for after disposal and then answers ready, whereas status()
    // throws without a controller.
    EXPECT_EQ(wrapper->runtimeReadiness(), ffi::RuntimeReadiness::ready);
}

TEST_F(ControllerDisposalTest, DisposeClosesTheProgressStream) {
    initializeAndCreate();
    QSignalSpy closed(wrapper->progressStream(), &ffi::ProgressStreamController::closed);
    QSignalSpy values(wrapper->progressStream(), &ffi::ProgressStreamController::valueAdded);
    wrapper->progressStream()->add(12.0);
    wrapper->dispose();
    // Added after the disposal, so it must be dropped: the spy ends with one value, the 12.0.
    wrapper->progressStream()->add(13.0);
    EXPECT_TRUE(closed.isEmpty());  // delivered on the event loop
    QCoreApplication::processEvents();
    EXPECT_EQ(values.size(), 1);
    EXPECT_EQ(closed.size(), 1);
    EXPECT_EQ(engine.destroyed.size(), 1u);
}
