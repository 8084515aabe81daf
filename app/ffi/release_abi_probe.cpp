// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "ffi/release_abi_probe.h"

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "core/errors.h"
#include "core/save_file.h"
#include "ffi/dynamic_library.h"
#include "ffi/install_layout.h"
#include "ffi/rip_ffi_bindings.h"
#include "ffi/rip_ffi_wrapper.h"

namespace vesk::ffi {

namespace {

// Turns a command line option into a self-check of the engine library and a written report. The
// parsed target and the settings go to runReleaseAbiProbe, which awaits checkRelease and then
// writes the report it returns. The steps keep a fixed order: preflight worker, opening the
// library, ABI version, binding, runtime check. One report is filled along the way, so a failing
// step leaves the earlier entries in place beside its error text.
const QString kOption = QStringLiteral("--verify-release-abi");
constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitCannotWrite = 74;

ReleaseAbiReport startReport(const ReleaseBuildIdentity& identity) {
    ReleaseAbiReport report;
    report.set(QStringLiteral("schemaVersion"), 1);
    // Stays false until checkRelease has passed its last step. Setting it here also fixes its
    // place as the second key, since a later set() keeps the position.
    report.set(QStringLiteral("ok"), false);
    report.set(QStringLiteral("expectedAbi"), kRipFfiAbiVersion);
    report.set(QStringLiteral("version"), identity.version);
    report.set(QStringLiteral("environment"), identity.environment);
    report.set(QStringLiteral("distributionChannel"), identity.distributionChannel);
    report.set(QStringLiteral("buildId"),
               identity.buildId ? QJsonValue(*identity.buildId) : QJsonValue(QJsonValue::Null));
    report.set(QStringLiteral("buildMode"), QStringLiteral("release"));
    return report;
}

QString writeToStandardOutput(const QByteArray& line) {
    // Cleared so that a stale value from an earlier call is not given as the reason; if the failed
    // write sets none, EIO stands in, because an empty result would mean success.
    errno = 0;
    if (std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stdout) ==
            static_cast<std::size_t>(line.size()) &&
        std::fflush(stdout) == 0) {
        return {};
    }
    return QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO));
}

QString writeFile(const QString& target, const QByteArray& bytes) {
    QSaveFile file(target);
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failure before
    // that leaves an existing report as it was.
    if (file.open(QIODevice::WriteOnly) && core::commitWhole(file, bytes)) {
        return {};
    }
    return file.errorString();
}

}  // namespace

ReleaseAbiRequest parseReleaseAbiArguments(const QStringList& arguments) {
    QStringList options;
    for (const QString& argument : arguments) {
        // Matching by prefix also catches malformed forms such as "--verify-release-abi-x", which
        // then end as invalid instead of being ignored as if the option were absent.
        if (argument.startsWith(kOption)) {
            options << argument;
        }
    }
    if (options.isEmpty()) {
        return {};
    }
    const QString prefix = kOption + QLatin1Char('=');
    ReleaseAbiRequest invalid{ReleaseAbiRequest::Kind::invalid, {}};
    // Rejects a repeated option, even with the same target, and the bare option without "=".
    if (options.size() != 1 || !options.first().startsWith(prefix)) {
        return invalid;
    }
    const QString target = options.first().mid(prefix.size());
    // "--verify-release-abi=-" and "=/tmp/r.json" pass on a Unix system; "=" and "=r.json" are
    // invalid.
    if (target.isEmpty() || (target != QStringLiteral("-") && !QDir::isAbsolutePath(target))) {
        return invalid;
    }
    return {ReleaseAbiRequest::Kind::run, target};
}

ReleaseAbiProbeSettings ReleaseAbiProbeSettings::forExecutable(const QString& executable,
                                                               ReleaseBuildIdentity identity) {
    const QString folder = QFileInfo(executable).absolutePath();
    const QString library = firstEngineLibrary(folder);
    const QString resourceRoot = firstResourceRoot(folder);
    ReleaseAbiProbeSettings settings;
    settings.identity = std::move(identity);
    // Where neither tree has them, the check fails naming the build tree's places.
    settings.libraryPath = library.isEmpty() ? engineLibraryCandidates(folder).first() : library;
    // at(1) is the second candidate, so resourceRootCandidates() must give at least two entries.
    settings.resourceRoot =
        resourceRoot.isEmpty() ? resourceRootCandidates(folder).at(1) : resourceRoot;
    settings.preflightWorker = PreflightWorkerCommand::ofExecutable(executable);
    settings.openLibrary = &openDynamicLibrary;
    return settings;
}

// The settings are taken by value because the coroutine still needs them after it suspends; the
// scheduler is a reference and must outlive the task.
QCoro::Task<ReleaseAbiReport> checkRelease(ReleaseAbiProbeSettings settings,
                                           core::Scheduler& scheduler) {
    ReleaseAbiReport report = startReport(settings.identity);
    std::unique_ptr<NativeLibraryPreflight> preflight;
    try {
        // Has to come before openLibrary: a library that crashes while loading would otherwise end
        // this process before a report exists.
        preflight = co_await NativeLibraryPreflight::open(
            settings.libraryPath, settings.preflightWorker, scheduler, settings.preflightLimit);
        const SymbolLookup lookup = settings.openLibrary(settings.libraryPath);
        const auto abiVersion =
            std::bit_cast<int (*)()>(resolveSymbol(lookup, "rip_ffi_abi_version"));
        const int nativeAbi = abiVersion();
        // Recorded before binding, so a report of a failed binding still shows the number the
        // library gave.
        report.set(QStringLiteral("nativeAbi"), nativeAbi);
        const std::unique_ptr<RipFfi> ffi =
            bindAfterRipAbiPreflight([&lookup] { return std::make_unique<RipFfi>(lookup); },
                                     [nativeAbi] { return nativeAbi; });
        co_await verifyReleaseRuntime(*ffi, report, settings.resourceRoot, scheduler,
                                      settings.runtime);
        report.set(QStringLiteral("ok"), true);
    } catch (...) {
        report.set(QStringLiteral("error"), core::errorText(std::current_exception()));
    }
    // Null when open() itself threw. The release comes after the try block, so success and failure
    // both pass through it.
    if (preflight) {
        preflight->release();
    }
    co_return report;
}

QString writeReleaseAbiReport(const ReleaseAbiReport& report, const QString& target) {
    if (target == QStringLiteral("-")) {
        return writeToStandardOutput("VESK_RELEASE_ABI_REPORT=" + report.toJson() + '\n');
    }
    return writeFile(target, report.toJson());
}

QCoro::Task<int> runReleaseAbiProbe(QString target, ReleaseAbiProbeSettings settings,
                                    core::Scheduler& scheduler) {
    const ReleaseAbiReport report = co_await checkRelease(std::move(settings), scheduler);
    // A report that cannot be written decides the exit code, even when the check itself passed.
    if (const QString failure = writeReleaseAbiReport(report, target); !failure.isEmpty()) {
        const QString where =
            target == QStringLiteral("-") ? QStringLiteral("standard output") : target;
        std::fprintf(stderr, "vesk-studio: could not write the report to %s: %s\n",
                     qPrintable(where), qPrintable(failure));
        co_return kExitCannotWrite;
    }
    co_return report.value(QStringLiteral("ok")).toBool() ? kExitPassed : kExitFailed;
}

}  // namespace vesk::ffi
