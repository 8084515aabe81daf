// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Printing, progress, the timing log and maintenance over the fake engine and the fake clock.
#include <functional>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include "console_capture.h"
#include "ffi/progress_stream_controller.h"
#include "ffi_test_support.h"
#include "support/thrown.h"

using namespace vesk;
using namespace std::chrono_literals;

namespace {

// Exercises the wrapper's printing, progress, timing log and maintenance calls against a fake
// engine whose busy flag, percentage, timing text and answers the tests set by hand. A print or
// save arms two pollers, one reading progress every 200 ms and one watching the timing log every
// 100 ms; once a busy job ends, each takes a last reading 300 ms after the tick that notices it.
// Time moves through scheduler.advance, so an engine value must be set before the advance that
// should see it. Results are read from the recorded engine calls, the console lines and the
// progress spy.
const QString kWarning = QStringLiteral(
    "Print progress polling is still active after 120s; waiting for native completion.");

class PrintingTest : public test::WrapperTest {
protected:
    void SetUp() override { initializeAndCreate(); }

    // The values the progress stream has delivered so far.
    QList<double> progress() {
        // Deliveries the stream has posted to the event loop must run before the spy is read, or a
        // count taken right after an advance could miss them.
        QCoreApplication::processEvents();
        QList<double> values;
        for (const QList<QVariant>& arguments : received) {
            values.append(arguments.at(0).toDouble());
        }
        return values;
    }

    // Counts whole entries only. Starting a print already adds some, so the tests of a print run
    // compare two counts taken around an advance.
    int takes() const {
        return static_cast<int>(std::count(engine.outputCalls.begin(), engine.outputCalls.end(),
                                           "take_print_timing_log"));
    }

    test::ConsoleCapture console;
    QSignalSpy received{wrapper->progressStream(), &ffi::ProgressStreamController::valueAdded};
};

TEST_F(PrintingTest, PrintAndSaveDropEarlierTimingTextCallTheEngineAndAnswerItsText) {
    struct Case {
        const char* name;
        std::function<QString(ffi::RipFfiWrapper&)> start;
        std::string call;
        std::optional<std::string> answer;
        QString expected;
    };
    // A refusal from the engine is handed back word for word, while an empty and a null answer
    // both compare equal to "". The é checks that a non-ASCII path arrives whole.
    const Case cases[] = {
        {"print", [](auto& w) { return w.printPrn(); }, "print_prn", std::string(), ""},
        {"print refused", [](auto& w) { return w.printPrn(); }, "print_prn",
         std::string("An ink preset must be selected."), "An ink preset must be selected."},
        {"save", [](auto& w) { return w.savePrn(QStringLiteral("/out/é.prn")); },
         "save_prn /out/é.prn", std::string(), ""},
        {"save, null answer", [](auto& w) { return w.savePrn(QStringLiteral("/out/a.prn")); },
         "save_prn /out/a.prn", std::nullopt, ""},
    };
    // One wrapper serves all four cases and the clock stands still, so each later case starts its
    // run before any poller of the one before has ticked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.outputCalls.clear();
        console.lines.clear();
        engine.timingLog = "left from an earlier job\n";
        engine.printAnswer = c.answer;
        EXPECT_EQ(c.start(*wrapper), c.expected);
        // Dropped first, then the job, then the first drain of the new run.
        EXPECT_EQ(engine.outputCalls, (std::vector<std::string>{"take_print_timing_log", c.call,
                                                                "take_print_timing_log"}));
        EXPECT_TRUE(console.lines.isEmpty()) << console.lines.join('|').toStdString();
    }
}

TEST_F(PrintingTest, ProgressIsReadEveryTickWhileBusyThenOnceMoreAfterIdle) {
    for (const int busyTicks : {0, 3}) {
        SCOPED_TRACE(busyTicks);
        received.clear();
        engine.busy = busyTicks > 0;
        engine.progressPercent = 10;
        wrapper->savePrn(QStringLiteral("/out/a.prn"));
        // With 3 busy ticks the clock goes 199, 399, 599 and 600 ms for three readings of 10, then
        // 800 ms for the idle tick's 60 and 1100 ms for the last reading of 100. With 0 the
        // readings are 10 at 200 ms and 100 at 500 ms.
        scheduler.advance(199ms);
        EXPECT_TRUE(progress().isEmpty()) << "the first tick comes 200 ms after the start";
        for (int tick = 1; tick < busyTicks; ++tick) {
            scheduler.advance(200ms);
        }
        if (busyTicks > 0) {
            scheduler.advance(1ms);
            EXPECT_EQ(progress().size(), busyTicks);
            engine.busy = false;
            engine.progressPercent = 60;
            scheduler.advance(199ms);
        }
        scheduler.advance(1ms);  // the tick that finds the engine idle
        engine.progressPercent = 100;
        scheduler.advance(299ms);
        EXPECT_EQ(progress().size(), busyTicks + 1);
        scheduler.advance(1ms);
        const QList<double> values = progress();
        ASSERT_EQ(values.size(), busyTicks + 2);
        EXPECT_EQ(values.back(), 100);
        EXPECT_EQ(values[values.size() - 2], busyTicks > 0 ? 60 : 10);
        scheduler.advance(5s);
        EXPECT_EQ(progress().size(), busyTicks + 2) << "polling ended";
    }
}

TEST_F(PrintingTest, ProgressThatStaysBusyWarnsOnceAfter120SecondsAndGoesOn) {
    wrapper->printPrn();
    scheduler.advance(120s);
    EXPECT_FALSE(console.lines.contains(kWarning)) << "only after more than 120 s";
    // The tick at exactly 120 s stays silent and the next, at 120.2 s, warns.
    scheduler.advance(200ms);
    EXPECT_EQ(console.lines.count(kWarning), 1);
    scheduler.advance(60s);
    EXPECT_EQ(console.lines.count(kWarning), 1);
    // 180200 / 200 makes 901 readings, so the warning neither skips a tick nor ends the polling.
    EXPECT_EQ(progress().size(), (180'200 / 200));
}

TEST_F(PrintingTest, TimingLinesArePrintedAsTheyArriveWithALastDrainAfterIdle) {
    engine.busy = false;
    wrapper->printPrn();
    engine.busy = true;
    // The carriage returns and the blank line in the middle are dropped, leaving two console
    // lines.
    engine.timingLog = "line 1\r\n\r\nline 2\n";
    scheduler.advance(100ms);  // idle to busy: drained
    EXPECT_EQ(console.lines, (QStringList{"line 1", "line 2"}));
    engine.timingLog = "line 3";
    scheduler.advance(100ms);  // still busy: nothing taken
    EXPECT_EQ(console.lines.size(), 2);
    engine.busy = false;
    scheduler.advance(100ms);  // busy to idle: drained, and once more 300 ms later
    // Set after the drain at the busy to idle change, so only the last drain, 600 ms after the
    // start, can print it.
    engine.timingLog = "line 4\n";
    scheduler.advance(299ms);
    EXPECT_EQ(console.lines, (QStringList{"line 1", "line 2", "line 3"}));
    scheduler.advance(1ms);
    EXPECT_EQ(console.lines, (QStringList{"line 1", "line 2", "line 3", "line 4"}));
    const int taken = takes();
    engine.timingLog = "after the end\n";
    scheduler.advance(2s);
    EXPECT_EQ(takes(), taken) << "the timing log is no longer polled";
}

TEST_F(PrintingTest, ARunThatIsNeverBusyEndsTheTimingLogAtTheFirstTick) {
    engine.busy = false;
    wrapper->printPrn();
    scheduler.advance(100ms);
    // The count is taken after the tick, so the test doesn't fix whether that tick drains. It
    // fixes that a run never seen busy gets no last drain 300 ms later.
    const int taken = takes();
    engine.timingLog = "late\n";
    scheduler.advance(2s);
    EXPECT_EQ(takes(), taken);
    EXPECT_TRUE(console.lines.isEmpty());
}

// The first run's last drain is due 300 ms after it went idle; a second run started before then
// must keep its timing log polled to its own end.
TEST_F(PrintingTest, ANewRunInsideTheLastDrainWindowKeepsItsTimingLog) {
    engine.busy = false;
    wrapper->printPrn();
    engine.busy = true;
    scheduler.advance(100ms);
    engine.busy = false;
    scheduler.advance(100ms);  // the first job went idle: its last drain is due in 300 ms
    scheduler.advance(100ms);
    engine.busy = false;
    wrapper->savePrn(QStringLiteral("/out/b.prn"));
    engine.busy = true;
    scheduler.advance(100ms);  // the second job is busy
    // The second run began at 300 ms and the clock now reaches 700 ms. Had the first job's last
    // drain, due at 500 ms, stopped the polling, the text set below would stay untaken.
    scheduler.advance(300ms);  // past the first job's window
    engine.timingLog = "second job render 12.0 ms\n";
    engine.busy = false;
    scheduler.advance(100ms);
    scheduler.advance(300ms);
    EXPECT_EQ(console.lines, QStringList{"second job render 12.0 ms"});
}

TEST_F(PrintingTest, DisposeCancelsTheLastReadings) {
    engine.busy = false;
    wrapper->printPrn();
    engine.busy = true;
    scheduler.advance(200ms);
    engine.busy = false;
    scheduler.advance(200ms);  // both pollers saw the engine idle and armed their last reading
    const int values = static_cast<int>(progress().size());
    const int taken = takes();
    // The clock is at 400 ms. The timing poller noticed the end at 300 ms and the progress poller
    // at 400 ms, so their last readings are due at 600 and 700 ms, within the second that follows.
    wrapper->dispose();
    scheduler.advance(1s);
    EXPECT_EQ(progress().size(), values);
    EXPECT_EQ(takes(), taken);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(PrintingTest, ADrainThatFailsIsWrittenToTheConsoleAndNotRaised) {
    engine.busy = false;
    engine.timingLog = "x";
    wrapper->printPrn();  // drops "x"
    engine.busy = true;
    // The byte 0xFF never occurs in UTF-8, so the text can't be decoded. An exception let out of
    // the tick would pass through advance() to the caller.
    engine.timingLog = "\xff\n";
    EXPECT_NO_THROW(scheduler.advance(100ms));
    ASSERT_EQ(console.lines.size(), 1);
    EXPECT_TRUE(console.lines[0].startsWith("_drainTimingLog failed: FormatException: "))
        << console.lines[0].toStdString();
}

TEST_F(PrintingTest, MaintenanceFollowsProgressButNotTheTimingLog) {
    engine.printAnswer = "Sending printer maintenance...";
    EXPECT_EQ(wrapper->runMaintenance(QStringLiteral("nozzle_check")),
              "Sending printer maintenance...");
    // The timing log is not even dropped before the start, as it is for a print, so its text stays
    // with the engine.
    EXPECT_EQ(engine.outputCalls, std::vector<std::string>{"run_maintenance nozzle_check"});
    scheduler.advance(200ms);
    EXPECT_EQ(progress().size(), 1);
    EXPECT_EQ(takes(), 0);

    for (const bool started : {false, true}) {
        // A fresh controller for each pass clears the timer the earlier polling left, which would
        // otherwise be counted below.
        wrapper->disposeController();
        ASSERT_FALSE(create()->error);
        received.clear();
        engine.timedMaintenanceAnswer = started;
        EXPECT_EQ(wrapper->checkTimedMaintenance(), started);
        EXPECT_EQ(scheduler.pendingCount(), started ? 1u : 0u);
    }
}

TEST_F(PrintingTest, SettersAndTheFileNamePassTheEngineText) {
    engine.printAnswer = "error: The timed cleaning interval must be from 0 to 100000 hours.";
    // The negative value is passed on, not stopped by the wrapper: the engine judges the range and
    // its text comes back unchanged.
    EXPECT_EQ(wrapper->setTimedCleaningHours(-1), QString::fromStdString(*engine.printAnswer));
    engine.printAnswer = std::string();
    EXPECT_EQ(wrapper->setAutoHeadCleanWhiteAreaMM2(92903), "");
    EXPECT_EQ(engine.outputCalls,
              (std::vector<std::string>{"set_timed_cleaning_hours -1.000000",
                                        "set_auto_head_clean_white_area_mm2 92903"}));
    EXPECT_EQ(wrapper->defaultOutputFileName(), "");
    engine.defaultFileName = "Film job.prn";
    EXPECT_EQ(wrapper->defaultOutputFileName(), "Film job.prn");
    engine.maintenanceActions = 5;
    engine.timedCleaningHours = 12.5;
    EXPECT_EQ(wrapper->maintenanceActions(), 5);
    EXPECT_EQ(wrapper->timedCleaningHours(), 12.5);
    EXPECT_EQ(scheduler.pendingCount(), 0u) << "none of these polls";
}

TEST_F(PrintingTest, WithoutAControllerTheReadsAnswerNothingAndTheRestRefuses) {
    wrapper->disposeController();
    engine.timedMaintenanceAnswer = true;
    EXPECT_EQ(wrapper->maintenanceActions(), 0);
    EXPECT_EQ(wrapper->timedCleaningHours(), 0.0);
    EXPECT_FALSE(wrapper->checkTimedMaintenance());
    const std::function<void()> guarded[] = {
        [&] { wrapper->printPrn(); },
        [&] { wrapper->savePrn(QStringLiteral("/out/a.prn")); },
        [&] { wrapper->defaultOutputFileName(); },
        [&] { wrapper->setTimedCleaningHours(1); },
        [&] { wrapper->setAutoHeadCleanWhiteAreaMM2(1); },
        [&] { wrapper->runMaintenance(QStringLiteral("head_cleaning")); },
    };
    for (const auto& call : guarded) {
        EXPECT_EQ(test::thrownMessage<core::StateError>(call), "Controller not created");
    }
    // The refusal comes before the engine is called and before a poller is armed, so a refused
    // call leaves nothing behind.
    EXPECT_TRUE(engine.outputCalls.empty());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

}  // namespace
