// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Print streams sent to a real IPP printer and to the queues of a print service on loopback,
// through the engine's own output.
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <optional>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "diagnostics/trace_log.h"
#include "loopback_print_service.h"
#include "memory_source.h"
#include "output/delivery/queue_sink.h"
#include "output/delivery/tcp_sink.h"
#include "output/print_output.h"
#include "output/render/page_stream.h"
#include "output/stream/output_error.h"
#include "print_targets.h"
#include "prn_info/prn_reader.h"

using namespace vesk::engine;

namespace {

// Runs the engine's output against loopback targets: the queues of a print service, an IPP printer
// that stalls or fails one step, a closed port, and a name lookup that does not return. The sink
// tests open a sink with openQueue, pass it a shared cancel flag, and go through connect, write
// and finish; what fails comes back as an exception whose text is compared. The fixture starts the
// service and points CUPS_SERVER at it, and reads kept jobs back from the spool folder. The
// stalled, failing and lookup tests build their own targets and need no print service.
class PrinterOutputTest : public testing::Test {
protected:
    void SetUp() override {
        // start() gives an empty string on success and otherwise the reason, so a machine without
        // a usable print service skips these tests instead of failing them. The second queue is
        // set up with a trailing false, which is what makes it refuse jobs below.
        const QString why =
            service.start({{"FilmA3", "Vesk Film A3", "Film printer", "Lab"},
                           {"Closed", "Vesk Film A3", "Closed printer", "Lab", {}, false}});
        if (!why.isEmpty()) {
            GTEST_SKIP() << "needs a print service on loopback: " << why.toStdString();
        }
        environment.set("CUPS_SERVER", service.server());
    }

    // The first stream the printer kept whole, once there is one.
    std::optional<prn::StreamSummary> printerJob() {
        // Stays empty when the 10 seconds pass, which is why the result of qWaitFor can be
        // dropped: the caller tests the optional itself.
        std::optional<prn::StreamSummary> job;
        (void)QTest::qWaitFor(
            [&] {
                const QDir spool(service.spoolFolder());
                for (const QString& name : spool.entryList(QDir::Files)) {
                    QFile file(spool.filePath(name));
                    // A file that cannot be opened counts as empty, which the reader refuses like
                    // a half-written one, so it is passed over and tried again at the next poll.
                    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : "";
                    try {
                        vesk::test::MemorySource source(
                            {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                             static_cast<std::size_t>(bytes.size())});
                        // Assigned only when readStream returns, that is when the whole stream has
                        // passed its checks; a throw leaves the optional empty.
                        job = prn::readStream(source);
                        return true;
                    } catch (const prn::FormatError&) {
                        // still arriving, or not a stream of ours
                    }
                }
                return false;
            },
            10000);
        return job;
    }

    // Declared before the environment that names its server, so it is destroyed after it.
    vesk::test::LoopbackPrintService service;
    vesk::test::ScopedEnvironment environment;
    // Stays false in the fixture's tests, so none of the refusals they see comes from a cancel.
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(PrinterOutputTest, ANozzleCheckReachesAnIppPrinterAsARawJob) {
    output::PageJob job;
    job.name = "Nozzle check";
    job.printer = "Vesk Film A3 (6 channels)";
    // Four slots carry colour inks and two carry white, so the one page must come back as two
    // plates.
    job.raster = {720,
                  720,
                  3,
                  output::Dither::ordered,
                  {"C", "M", "Y", "K", "W1", "W2"},
                  {"C", "M", "Y", "K", "W", "W"},
                  {}};
    // This test leaves out connect() and writes at once. finish() has to follow the last write and
    // precede printerJob(), which waits for a complete stream.
    const std::unique_ptr<output::OutputSink> sink =
        output::openQueue(service.printerUri().toStdString(), job.name, cancelled);
    prn::Writer writer(*sink);
    output::writeNozzleCheck(job, writer);
    sink->finish();
    const std::optional<prn::StreamSummary> kept = printerJob();
    ASSERT_TRUE(kept) << "the printer kept no whole stream";
    EXPECT_EQ(kept->header.job, "Nozzle check");
    EXPECT_EQ(kept->pages, 1);
    // One page times two plates, colour and white.
    ASSERT_EQ(kept->plates.size(), 2u);
    for (const prn::PlateSummary& plate : kept->plates) {
        for (const prn::ChannelSummary& channel : plate.channels) {
            EXPECT_GT(channel.inkedDots, 0u) << channel.slot << ": every nozzle draws";
        }
    }
}

TEST_F(PrinterOutputTest, AQueueThatCannotTakeTheJobIsRefusedWhenConnected) {
    struct Case {
        std::string queue;
        std::string refusal;
    };
    const std::string closed = "ipp://localhost:" + std::to_string(vesk::test::closedPort());
    // Each refusal is only the start of the expected text: for the closed port, what follows the
    // address is a reason that the test leaves open.
    const Case cases[] = {
        // The operator knows a queue by its name, not by the engine's id of it.
        {"cups://NoSuchQueue", "The print queue \"NoSuchQueue\" does not exist."},
        {"cups://Closed", "The print queue \"Closed\" does not accept jobs."},
        {closed + "/ipp/print", "Printer is offline or unavailable. (" + closed + "/ipp/print: "},
        {"", "No print queue is set for this printer."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.queue);
        try {
            // Opening and connecting share the try block, so a refusal from either passes; no byte
            // of a job has been written by then.
            output::openQueue(c.queue, "Job", cancelled)->connect();
            ADD_FAILURE() << "connected";
        } catch (const output::OutputError& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with(c.refusal)) << error.what();
        }
    }
    // The queue that exists takes the job.
    EXPECT_NO_THROW(output::openQueue("cups://FilmA3", "Job", cancelled)->connect());

    // Without the print service the queue is not missing: its printer cannot be reached.
    service.stopScheduler();
    try {
        output::openQueue("cups://FilmA3", "Job", cancelled)->connect();
        ADD_FAILURE() << "connected";
    } catch (const output::OutputError& error) {
        // Here the whole text is compared, which also tells this case from a queue that does not
        // exist.
        EXPECT_STREQ(error.what(),
                     "Printer is offline or unavailable. (FilmA3: the print service "
                     "cannot be reached)");
    }
}

// A printer that stops taking a job's document (out of film, jammed) blocks the upload; a cancel,
// as destroying the controller gives, still ends it.
TEST(StalledPrinterTest, ACancelEndsAnUploadThePrinterStoppedTaking) {
    // Held by pointer so that the test can destroy the printer early, should the cancel not end
    // the upload.
    auto printer = std::make_unique<vesk::test::StalledIppPrinter>();
    const auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // Set after `why` is written. The test reads `why` only once this is true or the thread is
    // joined, so the plain string needs no lock.
    std::atomic<bool> ended{false};
    std::string why;
    std::thread job([&] {
        try {
            const std::unique_ptr<output::OutputSink> sink =
                output::openQueue(printer->uri(), "Job", cancelled);
            sink->connect();
            // Up to 512 blocks of 1 MiB, 512 MiB in all, far more than socket buffers usually
            // hold, so a write must block once the printer stops reading.
            const std::vector<std::uint8_t> block(1 << 20, 0x55);
            for (int i = 0; i < 512 && !cancelled->load(); ++i) {
                sink->write(block);
            }
            sink->finish();
            why = "finished";
        } catch (const std::exception& error) {
            why = error.what();
        }
        ended = true;
    });
    // The cancel must hit an upload in progress, so wait until the document has begun to arrive.
    ASSERT_TRUE(QTest::qWaitFor([&] { return printer->stalled(); }, 60000));
    EXPECT_FALSE(ended.load()) << why;
    cancelled->store(true);
    const bool stopped = QTest::qWaitFor([&] { return ended.load(); }, 60000);
    EXPECT_TRUE(stopped) << "the upload still waits on the printer";
    // Has to happen before join(), which would otherwise wait for as long as the upload does.
    if (!stopped) {
        printer.reset();  // its closed connection ends the wait
    }
    job.join();
    // The text shows that the cancel ended the job, and not a lost connection or an upload that
    // ran to its end.
    EXPECT_EQ(why, "The print job was cancelled.");
}

// A printer that fails a job at one of its steps: the failure reads in the words the
// application translates, with the printer's own reason after them.
TEST(FailingIppPrinterTest, EachStepThatFailsSaysWhichInTheApplicationsWords) {
    using Fault = vesk::test::StalledIppPrinter::Fault;
    const struct {
        Fault fault;
        const char* failure;
    } cases[] = {
        {Fault::refuseJob, "System print queue job could not be created. (Out of film)"},
        {Fault::refuseDocument, "System print queue upload could not be started. (Forbidden)"},
        {Fault::failDocument, "System print queue upload could not be completed. (Out of film)"},
    };
    const auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // Each case gets a printer of its own, which outlives the sink opened on it inside the try
    // block.
    for (const auto& c : cases) {
        vesk::test::StalledIppPrinter printer(c.fault);
        SCOPED_TRACE(c.failure);
        try {
            const std::unique_ptr<output::OutputSink> sink =
                output::openQueue(printer.uri(), "Job", cancelled);
            sink->connect();
            // The failure may surface in connect, write or finish; the test does not say which
            // call throws, only that the message names the failed step.
            const std::vector<std::uint8_t> block(4096, 0x55);
            sink->write(block);
            sink->finish();
            ADD_FAILURE() << "finished";
        } catch (const output::OutputError& error) {
            EXPECT_STREQ(error.what(), c.failure);
        }
    }
}

// A host name lookup cannot be cancelled. Destroying the output while a printer's name is looked
// up on a name server that never answers must not wait for it.
TEST(PrinterNameLookupTest, DestroyingTheOutputDoesNotWaitForALookupThatHangs) {
    // Shared by pointer with the resolver, because a lookup may still be running in it after the
    // output has been destroyed.
    struct SilentNameServer {
        std::mutex mutex;
        std::condition_variable changed;
        int asked = 0;
        bool released = false;
    };
    const auto server = std::make_shared<SilentNameServer>();
    // Blocks whoever looks a name up until release() is called, then reports a temporary failure
    // without touching the result pointer. The wait gives up the mutex, so the test can take it
    // meanwhile.
    output::setResolver([server](const char*, const char*, const addrinfo*, addrinfo**) {
        std::unique_lock lock(server->mutex);
        ++server->asked;
        server->changed.notify_all();
        server->changed.wait(lock, [&] { return server->released; });
        return EAI_AGAIN;
    });
    const auto release = [&] {
        std::lock_guard lock(server->mutex);
        server->released = true;
        server->changed.notify_all();
    };

    QTemporaryDir roots;
    const std::filesystem::path base = roots.path().toStdString();
    // These two are declared before `out`, so they outlive it.
    std::atomic<bool> busy{false};
    std::atomic<double> percent{0};
    auto out = std::make_unique<output::PrintOutput>(
        base / "user", base / "cache", output::OutputReport{[](std::string) {}, busy, percent});
    output::MaintainedPrinter printer;
    printer.target.kind = output::Target::Kind::tcp;
    // The top-level domain "invalid" is reserved and never resolves. A name is needed here, since
    // a numeric address would require no name server.
    printer.target.host = "printer.invalid";
    printer.target.port = 9100;
    printer.key = "printer";
    // The call must return while the lookup hangs: release() comes later on this same thread, so a
    // lookup made inside the call would block the test for good.
    EXPECT_EQ(out->runMaintenance(printer, output::MaintenanceAction::headCleaning),
              "Sending printer maintenance...");
    bool asked = false;
    {
        // Patience, not a measure: the run reaches the lookup at once.
        std::unique_lock lock(server->mutex);
        // The predicate is checked before the first wait, so a lookup that began earlier is not
        // missed.
        asked = server->changed.wait_for(lock, std::chrono::seconds(60),
                                         [&] { return server->asked == 1; });
    }
    EXPECT_TRUE(asked) << "the run never looked the printer up";
    std::atomic<bool> destroyed{false};
    // On a thread of its own, so that a destructor that does wait shows up as a timeout and a
    // failed check, not as a test that hangs.
    std::thread destroying([&] {
        out.reset();
        destroyed = true;
    });
    const bool returned = QTest::qWaitFor([&] { return destroyed.load(); }, 60000);
    // Only after `returned` is taken, so that true means the destructor ended with the lookup
    // still hanging; and before join(), so that a waiting destructor can end too.
    release();
    destroying.join();
    // The resolver is a global setting: cleared here so that this one does not reach later tests.
    output::setResolver(nullptr);
    EXPECT_TRUE(returned) << "destroying the output waited for the name server";
}

}  // namespace
