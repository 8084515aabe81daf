// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "core/scheduler.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include <QCoreApplication>
#include <QEventLoop>

#include "core/errors.h"
#include "core/qt_scheduler.h"
#include "core/task.h"
#include "support/coro_test.h"
#include "support/fake_scheduler.h"

using namespace std::chrono_literals;
using namespace vesk;
using vesk::test::FakeScheduler;

// Tests timers on two schedulers: FakeScheduler, whose clock moves only when a test drives it, and
// QtScheduler, which needs a running event loop. after and every return a TimerHandle that owns
// the timer, so the handle must be kept for as long as the timer should run. An exception from a
// fake timer's callback goes to the unhandled-error sink and not out of advance.
TEST(FakeSchedulerTest, FiresInDueOrderWithNowAtEachDueTime) {
    FakeScheduler scheduler;
    std::vector<std::pair<std::string, long>> fired;
    auto stamp = [&](std::string name) {
        // name is copied because the parameter is gone by the time the timer fires; fired and
        // scheduler belong to the test and outlive the timers.
        return [&, name] {
            fired.emplace_back(
                name,
                std::chrono::duration_cast<std::chrono::milliseconds>(scheduler.now()).count());
        };
    };
    auto late = scheduler.after(30ms, stamp("late"));
    auto early = scheduler.after(10ms, stamp("early"));
    auto tick = scheduler.every(12ms, stamp("tick"));

    scheduler.advance(30ms);

    // The order follows the due times, although "late" was registered first. Each entry shows the
    // clock at its own due time, not the 30 ms that advance aims for, and the next tick at 36 ms
    // lies beyond it.
    const std::vector<std::pair<std::string, long>> expected{
        {"early", 10}, {"tick", 12}, {"tick", 24}, {"late", 30}};
    EXPECT_EQ(fired, expected);
    EXPECT_FALSE(late.isActive());
    EXPECT_TRUE(tick.isActive());
}

TEST(FakeSchedulerTest, HandlesCancelOnDestructionAndFromInsideTheirCallback) {
    FakeScheduler scheduler;
    int oneShot = 0;
    int periodic = 0;
    {
        // The handle dies at the end of this block, before its 5 ms are up, so the callback must
        // not run.
        auto dropped = scheduler.after(5ms, [&] { ++oneShot; });
    }
    core::TimerHandle self;
    self = scheduler.every(5ms, [&] {
        // The callback cancels the timer that is running it. One second would hold 200 ticks, so a
        // count of 2 shows that the cancel took effect.
        if (++periodic == 2) {
            self.cancel();
        }
    });
    auto moved = scheduler.after(5ms, [&] { ++oneShot; });
    core::TimerHandle target = std::move(moved);
    target = scheduler.after(50ms, [&] { oneShot += 100; });  // replaces and cancels the first

    scheduler.advance(1s);

    // Only the 50 ms timer adds 100. Had the dropped or the replaced timer fired as well, the sum
    // would be 101 or 102.
    EXPECT_EQ(oneShot, 100);
    EXPECT_EQ(periodic, 2);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(FakeSchedulerTest, ThirtySecondLimitPassesOnTheFakeClockAlone) {
    FakeScheduler scheduler;
    auto poll = [](core::Scheduler& s) -> QCoro::Task<int> {
        const auto deadline = s.now() + 30s;
        int polls = 0;
        while (s.now() < deadline) {
            ++polls;
            // 30 s in steps of 50 ms makes 600 sleeps; after the last one now() equals the
            // deadline, the loop ends and the throw follows.
            co_await s.sleep(50ms);
        }
        throw core::TimeoutException(QStringLiteral("Controller creation timed out."));
        co_return polls;
    };
    // The fake clock moves only when driven: the whole limit passes in steps, not in real time,
    // so what shows it is that every 50 ms step was taken and the clock stands at the limit.
    const auto outcome = test::drive(scheduler, poll(scheduler), 50ms);

    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(outcome->errorText(), "TimeoutException: Controller creation timed out.");
    EXPECT_EQ(scheduler.now(), core::TimePoint(30s));
}

TEST(FakeSchedulerTest, CallbackExceptionsAreReportedNotPropagated) {
    FakeScheduler scheduler;
    QStringList reported;
    const auto previous =
        core::setUnhandledErrorSink([&](std::exception_ptr e) { reported << core::errorText(e); });
    int after = 0;
    auto bad = scheduler.after(1ms, [] { throw core::StateError(QStringLiteral("boom")); });
    // Due after the throwing timer within the same advance, so it shows that one failure does not
    // hold up the timers behind it.
    auto good = scheduler.after(2ms, [&] { ++after; });

    EXPECT_NO_THROW(scheduler.advance(5ms));

    // The sink is process-wide and writes to the local list, so the former one must be back before
    // that list goes out of scope.
    core::setUnhandledErrorSink(previous);
    EXPECT_EQ(reported, QStringList{"Bad state: boom"});
    EXPECT_EQ(after, 1);
}

TEST(QtSchedulerTest, RealTimerFiresAfterTwentyMilliseconds) {
    core::QtScheduler scheduler;
    QEventLoop loop;
    const auto started = scheduler.now();
    core::TimePoint firedAt{0};
    auto timer = scheduler.after(20ms, [&] {
        firedAt = scheduler.now();
        loop.quit();
    });
    // Ends the loop if the timer under test never fires, which would otherwise hang the run.
    // firedAt then stays 0 and the first check fails.
    auto guard = scheduler.after(5s, [&] { loop.quit(); });

    loop.exec();

    EXPECT_GE(firedAt - started, core::TimePoint(20ms));
    EXPECT_LT(firedAt - started, core::TimePoint(2s));
    EXPECT_FALSE(timer.isActive());
}

TEST(QtSchedulerTest, PeriodicTimerAndCancelledTimer) {
    core::QtScheduler scheduler;
    QEventLoop loop;
    int ticks = 0;
    bool cancelledFired = false;
    auto cancelled = scheduler.after(5ms, [&] { cancelledFired = true; });
    cancelled.cancel();
    // The callback captures periodic by reference; it first runs inside loop.exec(), when the
    // handle has already been assigned.
    core::TimerHandle periodic = scheduler.every(5ms, [&] {
        if (++ticks == 3) {
            periodic.cancel();
            loop.quit();
        }
    });
    auto guard = scheduler.after(5s, [&] { loop.quit(); });

    loop.exec();

    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(cancelledFired);
    EXPECT_LT(scheduler.now().count(), std::chrono::nanoseconds(5s).count());
}

TEST(SchedulerTest, AfterFrameSkipsADeadContextAndNeverRunsInline) {
    FakeScheduler scheduler;
    int ran = 0;
    auto* doomed = new QObject;
    QObject alive;
    // The two callbacks add 10 and 1, so the sum tells which of them ran: 1 means only the one
    // whose context is alive.
    core::afterFrame(scheduler, doomed, [&] { ran += 10; });
    core::afterFrame(scheduler, &alive, [&] { ++ran; });
    EXPECT_EQ(ran, 0);
    delete doomed;

    scheduler.flush();

    EXPECT_EQ(ran, 1);
}
