// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "main/release_self_check.h"

#include <csignal>
#include <cstdio>

#include <QCoreApplication>
#include <QStringList>

#include "core/qt_scheduler.h"
#include "core/task.h"
#include "diagnostics/error_reporting_config.h"
#include "ffi/native_library_preflight.h"
#include "ffi/release_abi_probe.h"
#include "ffi/rip_ffi_wrapper.h"

namespace vesk {

namespace {

constexpr int kExitUsage = 64;
constexpr int kExitCannotWrite = 74;

// The build's identity as error reporting resolves it.
ffi::ReleaseBuildIdentity buildIdentity() {
    const auto config = diagnostics::ErrorReportingConfig::resolve();
    return ffi::ReleaseBuildIdentity{QStringLiteral(VESK_VERSION), config.environment,
                                     config.distributionChannel, config.buildId};
}

QCoro::Task<void> runThenQuit(QString target, ffi::ReleaseAbiProbeSettings settings,
                              core::Scheduler& scheduler, int& exitCode) {
    try {
        exitCode =
            co_await ffi::runReleaseAbiProbe(std::move(target), std::move(settings), scheduler);
    } catch (...) {
        // Only running out of memory gets here, and then no report was written.
        exitCode = kExitCannotWrite;
    }
    QCoreApplication::exit(0);
}

}  // namespace

std::optional<int> runReleaseSelfCheck(int argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    if (arguments.size() == 2 &&
        arguments.first() == QLatin1String(ffi::kNativeLibraryPreflightOption)) {
        return ffi::runNativeLibraryPreflightWorker(arguments.last());
    }
    const ffi::ReleaseAbiRequest request = ffi::parseReleaseAbiArguments(arguments);
    switch (request.kind) {
        case ffi::ReleaseAbiRequest::Kind::absent:
            return std::nullopt;
        case ffi::ReleaseAbiRequest::Kind::invalid:
            std::fputs(
                "vesk-studio: --verify-release-abi= takes \"-\" or an absolute path, once.\n",
                stderr);
            return kExitUsage;
        case ffi::ReleaseAbiRequest::Kind::run:
            break;
    }

    // A reader that went away must give 74, not end the process before it can say so.
    std::signal(SIGPIPE, SIG_IGN);
    // Core only: the check must run where there is no display.
    QCoreApplication application(argc, argv);
    core::QtScheduler scheduler;
    int exitCode = kExitCannotWrite;
    const QString executable = ffi::RipLibraryLoader::system().executablePath();
    ffi::ReleaseAbiProbeSettings settings =
        ffi::ReleaseAbiProbeSettings::forExecutable(executable, buildIdentity());
    scheduler.post([&] {
        core::spawn(runThenQuit(request.target, std::move(settings), scheduler, exitCode));
    });
    QCoreApplication::exec();
    return exitCode;
}

}  // namespace vesk
