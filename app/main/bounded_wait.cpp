// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "main/bounded_wait.h"

#include "core/errors.h"
#include "core/task.h"

namespace vesk::startup {

namespace {

// Runs detached; only the first outcome reaches the completer.
QCoro::Task<void> runInto(std::function<QCoro::Task<void>()> operation,
                          core::Completer<void> outcome) {
    // The try covers the call that starts the operation as well as the wait for it, so either
    // failure reaches the waiter instead of ending in this detached task.
    try {
        co_await operation();
        outcome.complete();
    } catch (...) {
        outcome.completeError(std::current_exception());
    }
}

}  // namespace

QCoro::Task<void> awaitWithin(core::Scheduler& scheduler, core::Duration limit, QString what,
                              std::function<QCoro::Task<void>()> operation) {
    core::Completer<void> outcome;
    // Set before the operation starts, so the limit also counts the time spent starting it.
    const core::TimerHandle timer = scheduler.after(limit, [outcome, limit, what]() mutable {
        outcome.completeError(std::make_exception_ptr(core::TimeoutException(
            QStringLiteral("%1 did not complete within %2 ms").arg(what).arg(limit.count()))));
    });
    // Moving the callable into the detached task keeps its captures alive when a time-out ends
    // this coroutine first.
    core::spawn(runInto(std::move(operation), outcome));
    co_await outcome.future();
}

}  // namespace vesk::startup
