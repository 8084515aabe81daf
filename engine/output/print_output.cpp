// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "output/print_output.h"

#include <algorithm>

#include "base/thread_start.h"
#include "imaging/image_library.h"
#include "output/render/page_renderer.h"
#include "output/render/page_stream.h"
#include "output/render/worker_pool.h"
#include "output/stream/output_error.h"
#include "timing/timing_log.h"

namespace vesk::engine::output {

namespace {

// Runs prints and maintenance actions one at a time on a background thread. A start method refuses
// if a run is under way, makes a fresh cancel flag, opens the target on the caller's thread and
// passes the rest to launch() as a closure that returns the closing status. Errors before the
// launch come back as "error: " texts, later ones through the status report. A delivered print
// adds its white area to the printer's stored state, a cleaning sets it back to zero, and the
// timed check weighs that area and the hours passed. The running check and the launch are separate
// steps, so starts should come from one thread at a time.
constexpr auto kOfflineRetry = std::chrono::minutes(1);
constexpr std::size_t kMaxWorkers = 8;

// Numbers the runs in the timing log.
std::atomic<int> g_runNumber{0};

// The "error: " prefix is what checkTimedMaintenance tests to tell a refusal from a started run.
std::string refusal(const std::exception& error) {
    return std::string("error: ") + error.what();
}

// Area of one dot cell: at 600 x 600 dpi, 0.0423 mm squared is about 0.00179 mm². Both resolutions
// must be above zero.
double dotAreaMM2(const Raster& raster) {
    return (25.4 / raster.dpiX) * (25.4 / raster.dpiY);
}

}  // namespace

PrintOutput::PrintOutput(const std::filesystem::path& userRoot,
                         const std::filesystem::path& cacheRoot, OutputReport report)
    : _spoolFolder(cacheRoot / "output")
    , _report(std::move(report))
    , _maintenance(userRoot / "maintenance.toml") {}

// The flag is set under the mutex the delayed start waits with, so the change cannot slip between
// its test and its sleep. The lock is released before the join, because the output thread needs it
// to wake up.
PrintOutput::~PrintOutput() {
    {
        std::lock_guard lock(_waitMutex);
        if (_cancelled) {
            _cancelled->store(true);
        }
    }
    _wake.notify_all();
    if (_thread.joinable()) {
        _thread.join();
    }
}

// Created at the first print and kept for later ones. printPage calls this before it launches, so
// the call on the output thread finds the pool already made.
WorkerPool& PrintOutput::pool() {
    if (!_pool) {
        // hardware_concurrency() may return 0 when the count is unknown, which becomes one worker;
        // 16 cores are capped at 8.
        const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
        _pool = std::make_unique<WorkerPool>(std::min(cores, kMaxWorkers));
    }
    return *_pool;
}

std::shared_ptr<std::atomic<bool>> PrintOutput::freshCancel() {
    // The destructor reads it under this lock from whichever thread destroys the output.
    std::lock_guard lock(_waitMutex);
    // Each run gets its own flag and its closures share ownership of it, so cancelling one run
    // cannot affect another.
    _cancelled = std::make_shared<std::atomic<bool>>(false);
    return _cancelled;
}

std::string PrintOutput::launch(const std::string& startStatus, Work work) {
    // Assigning to a std::thread that is still joinable ends the program, so the finished run has
    // to be joined first.
    if (_thread.joinable()) {
        _thread.join();  // the last run has ended: running() said so
    }
    _report.progressPercent.store(0);
    _report.busy.store(true);
    _running.store(true);
    // Before the thread starts, so it cannot overwrite the run's own last word.
    _report.status(startStatus);
    try {
        _thread = startThread(
            [this, work = std::move(work), delay = _startDelay, cancelled = _cancelled] {
                if (delay.count() > 0) {
                    std::unique_lock lock(_waitMutex);
                    // A cancelled wait does not skip the work: it still runs, so it meets the flag
                    // itself and ends with its own status.
                    _wake.wait_for(lock, delay, [&] { return cancelled->load(); });
                }
                std::string last = work();
                // The run's buffers are all freed by now: the idle program holds none of them.
                imaging::giveBackFreedMemory();
                _report.status(std::move(last));
                _report.busy.store(false);
                // Cleared last, since it lets the next launch join this thread and start anew; by
                // then the status and busy are settled.
                _running.store(false);
            });
    } catch (const std::exception& error) {
        _report.status(refusal(error));
        _report.busy.store(false);
        _running.store(false);
        return refusal(error);
    }
    return {};
}

std::string PrintOutput::printPage(const PageJob& job, const Target& target,
                                   const std::string& printerKey) {
    if (running()) {
        return kAlreadyRunning;
    }
    const int number = ++g_runNumber;
    std::shared_ptr<std::atomic<bool>> cancelled = freshCancel();
    std::shared_ptr<OutputSink> sink;
    // Shared rather than unique because the closure is stored in a std::function, which needs a
    // copyable callable.
    std::shared_ptr<PageRenderer> renderer;
    try {
        StageTimer preparing(number, "prepare");
        sink = openTarget(target, job.name, cancelled);
        renderer = std::make_shared<PageRenderer>(
            job, pool(), [cancelled] { return cancelled->load(); }, cancelled.get());
    } catch (const std::exception& error) {
        // Null when openTarget itself threw; set when the renderer failed after the target was
        // opened.
        if (sink) {
            sink->abort();
        }
        return refusal(error);
    }
    const std::string label = target.label();
    // The run holds the only reference to the renderer, so its reset below frees the page.
    std::string failed =
        launch("Printing: " + label, [this, job, sink, renderer = std::move(renderer), cancelled,
                                      number, label, printerKey]() mutable {
            StageTimer total(number, "total");
            try {
                sink->connect();
                prn::Writer writer(*sink);
                const StreamControl control{
                    [cancelled] { return cancelled->load(); },
                    [this](double share) { _report.progressPercent.store(100 * share); },
                    number,
                };
                const PageStats stats =
                    writePageStream(job, *renderer, pool(), writer, _spoolFolder, control);
                // The page's memory goes as soon as its stream is written, before the run says it
                // has ended, so the next run never starts beside it.
                renderer.reset();
                StageTimer delivering(number, "deliver");
                sink->finish();
                delivering.done();
                // Reached only once the sink has finished, so a failed print adds nothing. For
                // example, 2,000,000 dots in 3 copies at 600 x 600 dpi add about 10,753 mm².
                // Without a printer key there is no state to count in.
                if (stats.whiteDots > 0 && !printerKey.empty()) {
                    PrinterMaintenance state = _maintenance.get(printerKey);
                    state.whiteAreaSinceCleaningMM2 +=
                        static_cast<double>(stats.whiteDots) * job.copies * dotAreaMM2(job.raster);
                    _maintenance.set(printerKey, state);
                }
                _report.progressPercent.store(100);
                return "Print job sent: " + label;
            } catch (const std::exception& error) {
                sink->abort();
                renderer.reset();  // where the run failed
                return refusal(error);
            }
        });
    // Not empty only if the thread could not start. The closure, which otherwise aborts the sink
    // on failure, never ran.
    if (!failed.empty()) {
        sink->abort();
    }
    return failed;
}

std::string PrintOutput::runMaintenance(const MaintainedPrinter& printer,
                                        MaintenanceAction action) {
    return startMaintenanceRun(printer, action, false);
}

// Unlike printPage, success returns the status text and not an empty string, so callers must look
// for "error: " rather than test for emptiness.
std::string PrintOutput::startMaintenanceRun(const MaintainedPrinter& printer,
                                             MaintenanceAction action, bool automatic) {
    if (running()) {
        return kAlreadyRunning;
    }
    std::shared_ptr<std::atomic<bool>> cancelled = freshCancel();
    std::shared_ptr<OutputSink> sink;
    try {
        // Thrown inside the try so that a printer without a connection is refused in the same form
        // as a target that fails to open.
        if (printer.target.kind == Target::Kind::file ||
            printer.target.kind == Target::Kind::none) {
            throw OutputError(offlineMessage("the printer has no printer connection"));
        }
        sink = openTarget(printer.target, printer.job.name, cancelled);
    } catch (const std::exception& error) {
        return refusal(error);
    }
    std::string sending = "Sending printer maintenance...";
    std::string failed = launch(sending, [this, printer, action, automatic, sink] {
        try {
            sink->connect();
            prn::Writer writer(*sink);
            if (action == MaintenanceAction::nozzleCheck) {
                writeNozzleCheck(printer.job, writer);
            } else {
                writeCommand(printer.job, rip_choice::maintenanceName(static_cast<int>(action)),
                             writer);
            }
            sink->finish();
            // A nozzle check cleans nothing, so it leaves the area and the interval alone. Head
            // and power cleaning, manual or automatic, restart both.
            if (action != MaintenanceAction::nozzleCheck) {
                PrinterMaintenance state = _maintenance.get(printer.key);
                state.whiteAreaSinceCleaningMM2 = 0;
                _maintenance.set(printer.key, state);
                std::lock_guard lock(_timesMutex);
                _lastCleaning[printer.key] = std::chrono::steady_clock::now();
            }
            _report.progressPercent.store(100);
            return std::string(automatic ? "Automatic head cleaning sent."
                                         : "Printer maintenance sent.");
        } catch (const std::exception& error) {
            sink->abort();
            if (automatic) {
                // A printer that could not be reached is not asked again at every check.
                std::lock_guard lock(_timesMutex);
                _retryAfter[printer.key] = std::chrono::steady_clock::now() + kOfflineRetry;
            }
            return std::string(automatic ? "Automatic head cleaning failed: "
                                         : "Printer maintenance failed: ") +
                   error.what();
        }
    });
    if (!failed.empty()) {
        sink->abort();
        return failed;
    }
    return sending;
}

// True means a run was started, not that the cleaning arrived; a later failure shows in the status
// and sets the retry time.
bool PrintOutput::checkTimedMaintenance(const MaintainedPrinter& printer) {
    if (running() || printer.key.empty()) {
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    const PrinterMaintenance state = _maintenance.get(printer.key);
    {
        // The lock ends with this block: the refusal branch below takes the same non-recursive
        // mutex again, and so does the output thread.
        std::lock_guard lock(_timesMutex);
        // The interval counts from when this session first sees the printer.
        const auto last = _lastCleaning.try_emplace(printer.key, now).first->second;
        const auto interval =
            std::chrono::duration<double, std::ratio<3600>>(state.timedCleaningHours);
        // A setting of zero or less turns its trigger off. With 2.5 hours, cleaning falls due 150
        // minutes after the last one; either trigger is enough.
        const bool timeDue = state.timedCleaningHours > 0 && now - last >= interval;
        const bool areaDue = state.autoCleanWhiteAreaMM2 > 0 &&
                             state.whiteAreaSinceCleaningMM2 >= state.autoCleanWhiteAreaMM2;
        const auto retry = _retryAfter.find(printer.key);
        // Retry times are not erased after a success; they simply lapse once `now` has passed
        // them.
        if ((!timeDue && !areaDue) || (retry != _retryAfter.end() && now < retry->second)) {
            return false;
        }
    }
    const std::string answer = startMaintenanceRun(printer, MaintenanceAction::headCleaning, true);
    // Covers refusals at the start, such as a target that cannot be opened. Failures on the output
    // thread set their own retry time there.
    if (answer.starts_with("error: ")) {
        std::lock_guard lock(_timesMutex);
        _retryAfter[printer.key] = now + kOfflineRetry;
        return false;
    }
    return true;
}

}  // namespace vesk::engine::output
