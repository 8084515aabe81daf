// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "core/task.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include "core/errors.h"
#include "support/coro_test.h"
#include "support/fake_scheduler.h"

using namespace std::chrono_literals;
using namespace vesk;
using vesk::test::FakeScheduler;

namespace {

// Tests coroutines that core::spawn runs with nobody awaiting them, and Completer, which hands one
// result to any number of awaiters. The fixture replaces the process-wide unhandled-error sink and
// collects the error texts in reported. Since that sink captures the fixture, TearDown must put
// the former one back before the fixture is destroyed. The Completer tests use test::start
// instead, whose outcome shows whether a coroutine is done and with what value or error.
class ErrorSinkFixture : public testing::Test {
protected:
    void SetUp() override {
        _previous = core::setUnhandledErrorSink(
            [this](std::exception_ptr e) { reported << core::errorText(e); });
    }
    void TearDown() override { core::setUnhandledErrorSink(_previous); }

    QStringList reported;

private:
    core::UnhandledErrorSink _previous;
};

// Derives from QObject because QPointer can follow only QObjects and becomes null when they are
// deleted.
class Owner : public QObject {
public:
    int touched = 0;
};

}  // namespace

using SpawnTest = ErrorSinkFixture;

TEST_F(SpawnTest, EscapingExceptionsGoToTheSinkWhetherThrownAtOnceOrLater) {
    FakeScheduler scheduler;
    core::spawn([]() -> QCoro::Task<void> {
        throw core::StateError(QStringLiteral("at once"));
        // Never reached, but it makes the lambda a coroutine. Without it the throw would leave the
        // lambda call itself, before spawn had a task to run.
        co_return;
    }());
    // The scheduler goes in as a parameter, not a capture: parameters are kept in the coroutine
    // frame, while this temporary lambda is gone once the statement ends, with the coroutine still
    // asleep.
    core::spawn([](core::Scheduler& s) -> QCoro::Task<int> {
        co_await s.sleep(10ms);
        throw core::FormatException(QStringLiteral("later"));
        co_return 1;
    }(scheduler));
    bool finished = false;
    core::spawn([](core::Scheduler& s, bool& done) -> QCoro::Task<void> {
        co_await s.sleep(5ms);
        done = true;
    }(scheduler, finished));

    // No time has passed yet, so the first error came from spawn running the coroutine at once, up
    // to its first suspension.
    EXPECT_EQ(reported, QStringList{"Bad state: at once"});
    scheduler.advance(20ms);

    EXPECT_EQ(reported, (QStringList{"Bad state: at once", "FormatException: later"}));
    EXPECT_TRUE(finished);
}

TEST_F(SpawnTest, SleepingCoroutineDoesNotTouchItsDestroyedOwner) {
    // Under AddressSanitizer a use of the dead owner would abort this test.
    FakeScheduler scheduler;
    auto* owner = new Owner;
    bool resumed = false;
    core::spawn(
        [](core::Scheduler& s, QPointer<Owner> self, bool& resumedFlag) -> QCoro::Task<void> {
            co_await s.sleep(100ms);
            resumedFlag = true;
            // The check has to follow the sleep, as the owner may die during it. Here it is
            // deleted at 0 ms and the coroutine wakes at 100 ms.
            if (!self) {
                co_return;
            }
            ++self->touched;
        }(scheduler, QPointer<Owner>(owner), resumed));

    delete owner;
    scheduler.advance(1s);

    EXPECT_TRUE(resumed);
    EXPECT_TRUE(reported.isEmpty());
}

TEST(CompleterTest, AwaitersResumeThroughAQueuedCallNeverInsideComplete) {
    core::Completer<int> completer;
    QStringList events;
    // The coroutine takes the completer by value. Copies share one state, so completing the test's
    // own object also wakes whoever awaits a copy.
    auto first = test::start([](core::Completer<int> c, QStringList& log) -> QCoro::Task<int> {
        const int value = co_await c.future();
        log << QStringLiteral("first %1").arg(value);
        co_return value;
    }(completer, events));
    auto second = test::start([](core::Completer<int> c, QStringList& log) -> QCoro::Task<int> {
        const int value = co_await c.future();
        log << QStringLiteral("second %1").arg(value);
        co_return value + 1;
    }(completer, events));

    completer.complete(7);
    events << "completed";
    completer.complete(8);  // ignored: a completer completes once
    // Delivers the queued resumptions. Until now neither awaiter has run, which is why "completed"
    // comes first in the log.
    QCoreApplication::processEvents();

    EXPECT_EQ(events, (QStringList{"completed", "first 7", "second 7"}));
    EXPECT_EQ(first->value, 7);
    // This 8 is 7 + 1 from the second coroutine, not the ignored complete(8); the logged "second
    // 7" tells the two apart.
    EXPECT_EQ(second->value, 8);
    EXPECT_TRUE(completer.isCompleted());
}

TEST(CompleterTest, ErrorsReachEveryAwaiterAndLateAwaitersSeeTheResult) {
    core::Completer<void> failed;
    auto waiting = test::start(failed.future());
    failed.completeError(
        std::make_exception_ptr(core::TimeoutException(QStringLiteral("ICC import timed out."))));
    EXPECT_FALSE(waiting->done);
    QCoreApplication::processEvents();
    EXPECT_EQ(waiting->errorText(), "TimeoutException: ICC import timed out.");

    auto late = test::start(failed.future());
    // The result is already there, so awaiting it does not suspend and no event processing is
    // needed.
    EXPECT_TRUE(late->done);
    EXPECT_EQ(late->errorText(), "TimeoutException: ICC import timed out.");

    core::Completer<QString> done;
    done.complete(QStringLiteral("ok"));
    EXPECT_EQ(test::start(done.future())->value, "ok");
    EXPECT_EQ(test::start(done.future())->value, "ok") << "each awaiter gets a copy";
}
