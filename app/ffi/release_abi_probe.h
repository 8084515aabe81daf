// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include "core/scheduler.h"
#include "ffi/native_library_preflight.h"
#include "ffi/release_abi_report.h"
#include "ffi/release_runtime_probe.h"
#include "ffi/symbol_lookup.h"

namespace vesk::ffi {

// What the command line asks of the release self-check.
struct ReleaseAbiRequest {
    enum class Kind {
        absent,   // no argument begins "--verify-release-abi": start normally
        invalid,  // wrong use of the option: exit 64, write nothing
        run,
    };
    Kind kind = Kind::absent;
    // "-" for standard output, otherwise an absolute file path.
    QString target;
};

ReleaseAbiRequest parseReleaseAbiArguments(const QStringList& arguments);

// The build's identity as error reporting knows it, repeated in the report.
struct ReleaseBuildIdentity {
    QString version;
    QString environment;
    QString distributionChannel;
    std::optional<QString> buildId;
};

// Where the check finds the release and how long it waits.
struct ReleaseAbiProbeSettings {
    ReleaseBuildIdentity identity;
    QString libraryPath;
    QString resourceRoot;
    PreflightWorkerCommand preflightWorker;
    // Opens the library in this process once the preflight worker has opened it.
    std::function<SymbolLookup(const QString& path)> openLibrary;
    core::Duration preflightLimit = std::chrono::seconds(30);
    ReleaseRuntimeLimits runtime;

    // The tree around the executable (build or install; ffi/install_layout.h): its engine
    // library with no fallback to the loader's search, its resource root, and the executable
    // itself as the preflight worker.
    static ReleaseAbiProbeSettings forExecutable(const QString& executable,
                                                 ReleaseBuildIdentity identity);
};

// Runs every step, stopping at the first failure, whose text form becomes "error"; "ok" is true
// when all passed. The preflight worker is released before it returns.
QCoro::Task<ReleaseAbiReport> checkRelease(ReleaseAbiProbeSettings settings,
                                           core::Scheduler& scheduler);

// "-": the line "VESK_RELEASE_ABI_REPORT=<json>" on standard output, flushed. Otherwise the JSON
// alone in the file, created or replaced and flushed to disk. Empty when written, else why not.
QString writeReleaseAbiReport(const ReleaseAbiReport& report, const QString& target);

// Checks, then writes: the process exit code, 0 (passed), 1 (a step failed) or 74 (the report
// could not be written; standard error then names the target and the reason).
QCoro::Task<int> runReleaseAbiProbe(QString target, ReleaseAbiProbeSettings settings,
                                    core::Scheduler& scheduler);

}  // namespace vesk::ffi
