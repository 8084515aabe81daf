// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "ffi/release_runtime_probe.h"

#include <exception>

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QSysInfo>
#include <QTemporaryDir>

#include "core/errors.h"
#include "ffi/native_memory.h"
#include "ffi/release_abi_report.h"
#include "ffi/rip_ffi_bindings.h"
#include "ffi/rip_ffi_conventions.h"
#include "ffi/runtime_readiness.h"

namespace vesk::ffi {

namespace {

// What an engine says when it refuses a print file for want of a preset.
const QStringList kNoPresetRefusals = {
    QStringLiteral("A printer preset must be selected."),
    QStringLiteral("An ink preset must be selected."),
    QStringLiteral("A quality preset must be selected."),
};

// Polls the runtime's state until it is ready, then asks for a print file that must be refused.
// The references must stay valid until the task ends, as they are used again after each
// suspension.
QCoro::Task<void> awaitReadyThenPreflight(RipFfi& ffi, RipController* controller,
                                          ReleaseAbiReport& report, QString folder,
                                          core::Scheduler& scheduler, ReleaseRuntimeLimits limits) {
    ffi.controllerInitialize(controller);
    const core::TimePoint started = scheduler.now();
    // Read once before the loop, so a runtime that is ready at once passes without sleeping.
    std::int32_t code = ffi.controllerRuntimeReadiness(controller);
    for (;;) {
        if (code == static_cast<std::int32_t>(RuntimeReadiness::ready)) {
            break;
        }
        if (code == static_cast<std::int32_t>(RuntimeReadiness::degraded)) {
            // Set before the throw, so the report keeps the code beside the error; a time-out
            // leaves this key out.
            report.set(QStringLiteral("runtimeReadiness"), code);
            const QString reason =
                stringToAppAndFree(ffi, ffi.controllerRuntimeReadinessError(controller));
            throw core::StateError(reason.isEmpty() ? QStringLiteral("Release worker degraded")
                                                    : reason);
        }
        // The clock is checked after the state, so a late success still counts: with the default
        // limits, a sleep begun at 29.98 s ends near 30.03 s, and a ready code read then passes.
        // Any code other than ready or degraded keeps the loop waiting.
        if (scheduler.now() - started >= limits.readinessLimit) {
            throw core::StateError(QStringLiteral("Release worker readiness timed out"));
        }
        co_await scheduler.sleep(limits.readinessStep);
        code = ffi.controllerRuntimeReadiness(controller);
    }
    report.set(QStringLiteral("runtimeReadiness"), code);

    const QString path = folder + QStringLiteral("/preflight.prn");
    const NativeUtf8 nativePath(path);
    const QString answer =
        stringToAppAndFree(ffi, ffi.controllerSavePrn(controller, nativePath.get()));
    const QFileInfo written(path);
    // Passing takes an exact match with one of the known refusals and nothing at the path. An
    // empty answer fails too. isSymLink() is needed because exists() follows links and is false
    // for one whose target is missing.
    if (!kNoPresetRefusals.contains(answer) || written.exists() || written.isSymLink()) {
        throw core::StateError(QStringLiteral("Unexpected release file preflight: ") + answer);
    }
    report.set(QStringLiteral("filePreflight"), answer);
}

}  // namespace

QCoro::Task<void> verifyReleaseRuntime(RipFfi& ffi, ReleaseAbiReport& report, QString resourceRoot,
                                       core::Scheduler& scheduler, ReleaseRuntimeLimits limits) {
    // Both entries are set before anything can fail here, so a failed report still names the
    // resources that were tried.
    report.set(QStringLiteral("architecture"), QSysInfo::buildCpuArchitecture());
    report.set(QStringLiteral("resourceRoot"), resourceRoot);

    // Removed with everything in it when this ends, after the controller that wrote there.
    const QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/vesk-release-runtime-XXXXXX"));
    if (!folder.isValid()) {
        throw core::StateError(
            QStringLiteral("Release probe could not create a temporary folder: ") +
            folder.errorString());
    }
    RipController* controller = nullptr;
    // Holds the first failure until the controller has been destroyed, so that cleanup is written
    // once for both outcomes.
    std::exception_ptr failure;
    try {
        const NativeUtf8 resource(resourceRoot);
        const NativeUtf8 user(folder.path() + QStringLiteral("/user"));
        const NativeUtf8 cache(folder.path() + QStringLiteral("/cache"));
        controller = ffi.controllerCreateWithRoots(resource.get(), user.get(), cache.get());
        if (controller == nullptr) {
            throw core::StateError(
                QStringLiteral("Release probe could not create a native controller"));
        }
        co_await awaitReadyThenPreflight(ffi, controller, report, folder.path(), scheduler, limits);
    } catch (...) {
        failure = std::current_exception();
    }
    if (controller != nullptr) {
        // controllerDestroy can throw as well. Its error counts only when nothing failed earlier;
        // otherwise it would hide the cause.
        try {
            ffi.controllerDestroy(controller);
        } catch (...) {
            if (!failure) {
                failure = std::current_exception();
            }
        }
    }
    // Rethrown only after the destroy call; leaving the function then removes the temporary
    // folder, which the controller no longer uses.
    if (failure) {
        std::rethrow_exception(failure);
    }
}

}  // namespace vesk::ffi
