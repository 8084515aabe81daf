// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "task.h"

#include <mutex>

#include <QCoreApplication>
#include <QMetaObject>
#include <QtGlobal>

#include "errors.h"

namespace vesk::core {

namespace {

// Routes exceptions that nobody awaits to one process-wide sink, or to the log while that sink is
// empty. runGuarded() catches them from plain callbacks and guarded() from detached tasks, and
// both pass them to reportUnhandled(). The mutex covers access to the sink's static slot.
std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

UnhandledErrorSink& sinkSlot() {
    static UnhandledErrorSink sink;
    return sink;
}

void logUnhandled(std::exception_ptr error) {
    qCritical().noquote() << "Unhandled error:" << errorText(error);
}

// Takes the task by value so that the coroutine frame owns it even after spawn() has returned.
QCoro::Task<void> guarded(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        reportUnhandled(std::current_exception());
    }
}

}  // namespace

UnhandledErrorSink setUnhandledErrorSink(UnhandledErrorSink sink) {
    const std::lock_guard lock(sinkMutex());
    return std::exchange(sinkSlot(), std::move(sink));
}

void reportUnhandled(std::exception_ptr error) noexcept {
    try {
        UnhandledErrorSink sink;
        {
            const std::lock_guard lock(sinkMutex());
            // The copy is called after the lock is released, so a sink that itself reports an
            // error or replaces the sink does not deadlock.
            sink = sinkSlot();
        }
        if (sink) {
            sink(error);
        } else {
            logUnhandled(error);
        }
    } catch (...) {
        // A failing reporter must not take the application down with it.
        logUnhandled(error);
    }
}

void runGuarded(const std::function<void()>& fn) noexcept {
    try {
        fn();
    } catch (...) {
        reportUnhandled(std::current_exception());
    }
}

void spawn(QCoro::Task<void> task) {
    // Dropping the returned task detaches it: the coroutine frame frees itself when it ends.
    guarded(std::move(task));
}

namespace detail {

void resumeQueued(std::coroutine_handle<> handle) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

}  // namespace detail

}  // namespace vesk::core
