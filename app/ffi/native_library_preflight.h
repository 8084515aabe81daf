// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <chrono>
#include <memory>

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include "core/scheduler.h"

class QProcess;

namespace vesk::ffi {

// The hidden option that makes the executable a preflight worker: "<option> <library path>".
inline constexpr char kNativeLibraryPreflightOption[] = "--vesk-native-library-preflight";

// How a preflight worker is started; the library path is appended to the arguments.
struct PreflightWorkerCommand {
    QString program;
    QStringList arguments;

    // The executable itself with the hidden option.
    static PreflightWorkerCommand ofExecutable(const QString& executable);
};

// Opens the engine library first in a worker process of its own, so a library that crashes or
// hangs while it loads takes down the worker, not the check. The worker keeps the library open
// until it is released.
class NativeLibraryPreflight {
public:
    NativeLibraryPreflight(const NativeLibraryPreflight&) = delete;
    NativeLibraryPreflight& operator=(const NativeLibraryPreflight&) = delete;
    ~NativeLibraryPreflight();

    // Starts the worker and waits for its first answer for at most `limit`. Fails with a state
    // error when the worker could not open the library, answers something else or ends without
    // answering, and with a time-out error after `limit`; the worker is then killed and reaped.
    static QCoro::Task<std::unique_ptr<NativeLibraryPreflight>> open(
        QString path, PreflightWorkerCommand command, core::Scheduler& scheduler,
        core::Duration limit = std::chrono::seconds(30));

    // Kills the worker at once and reaps it. Safe to repeat.
    void release() noexcept;

private:
    explicit NativeLibraryPreflight(std::unique_ptr<QProcess> worker);

    std::unique_ptr<QProcess> _worker;
};

// The worker's side: opens the library, writes its one answer on standard output, then keeps the
// library open until standard input ends (its parent released it or is gone). Returns the exit
// code.
int runNativeLibraryPreflightWorker(const QString& path);

}  // namespace vesk::ffi
