// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "abi/rip_setting_choices.h"
#include "maintenance/maintenance_store.h"
#include "output/delivery/output_sink.h"
#include "output/stream/print_job.h"

namespace vesk::engine::output {

class WorkerPool;

// Where a controller's output reports what it does. The flags are read by the interface's
// getters from any thread.
struct OutputReport {
    std::function<void(std::string)> status;
    std::atomic<bool>& busy;
    std::atomic<double>& progressPercent;
};

// A maintenance action of a printer's driver, with its bit in the action set.
enum class MaintenanceAction {
    nozzleCheck = rip_choice::kNozzleCheckBit,
    headCleaning = rip_choice::kHeadCleaningBit,
    powerCleaning = rip_choice::kPowerCleaningBit,
};

// A printer as maintenance sees it: the raster of its current quality, where its runs go and the
// key its cleaning state is kept under.
struct MaintainedPrinter {
    PageJob job;
    Target target;
    std::string key;
};

// A controller's output: one output thread that carries out one run at a time, a print (the page
// rendered band by band and sent) or a maintenance action sent, and the printers' cleaning state.
// Every start is answered at once: "" (or a status text) when the run is under way, "error: …"
// for a refusal, and busy is set before it returns. Destruction cancels the run under way and
// waits for the thread.
class PrintOutput {
public:
    static constexpr const char* kAlreadyRunning = "error: Output is already running.";

    PrintOutput(const std::filesystem::path& userRoot, const std::filesystem::path& cacheRoot,
                OutputReport report);
    PrintOutput(const PrintOutput&) = delete;
    PrintOutput& operator=(const PrintOutput&) = delete;
    ~PrintOutput();

    bool running() const { return _running.load(); }
    // Runs started from now on wait this long on the output thread before they begin; a
    // destruction ends the wait.
    void setStartDelay(std::chrono::milliseconds delay) { _startDelay = delay; }

    // "Print job sent: <target>" follows in the status once the stream has arrived; the white
    // ink printed counts towards the printer's automatic cleaning.
    std::string printPage(const PageJob& job, const Target& target, const std::string& printerKey);
    // Answers "Sending printer maintenance..." when the action is on its way.
    std::string runMaintenance(const MaintainedPrinter& printer, MaintenanceAction action);
    // Starts an automatic head cleaning when the printer's interval has passed or its white area
    // is reached; true when one was started. A printer that cannot be reached is tried again a
    // minute later.
    bool checkTimedMaintenance(const MaintainedPrinter& printer);

    MaintenanceStore& maintenance() { return _maintenance; }

private:
    // A run's work answers the status it ends with, set before busy clears: once the output
    // is idle the status is how its last run ended.
    using Work = std::function<std::string()>;
    std::string startMaintenanceRun(const MaintainedPrinter& printer, MaintenanceAction action,
                                    bool automatic);
    // Sets busy and the status, then runs `work` on the output thread, which sets busy back
    // when it ends. "" once it runs; the refusal (busy cleared) when no thread can start.
    std::string launch(const std::string& startStatus, Work work);
    std::shared_ptr<std::atomic<bool>> freshCancel();
    WorkerPool& pool();

    const std::filesystem::path _spoolFolder;
    OutputReport _report;
    MaintenanceStore _maintenance;
    std::unique_ptr<WorkerPool> _pool;
    std::shared_ptr<std::atomic<bool>> _cancelled;
    std::atomic<bool> _running{false};
    std::chrono::milliseconds _startDelay{0};
    std::mutex _waitMutex;
    std::condition_variable _wake;
    std::thread _thread;

    // When each printer was last cleaned, and when an unreachable one may be tried again.
    std::mutex _timesMutex;
    std::map<std::string, std::chrono::steady_clock::time_point> _lastCleaning;
    std::map<std::string, std::chrono::steady_clock::time_point> _retryAfter;
};

}  // namespace vesk::engine::output
