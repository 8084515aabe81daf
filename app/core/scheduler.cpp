// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "scheduler.h"

#include <QObject>
#include <QPointer>

#include "task.h"

namespace vesk::core {

// Turns delays, periods and posts into timer entries that a backend runs through start(), stop()
// and fire(). The handle and the backend share an entry, and its active flag decides whether a
// cancel still has to reach stop() and whether a timeout may run the callback. Callers of after()
// and every() must keep the handle, since dropping it cancels the timer.
TimerHandle::TimerHandle(TimerHandle&& other) noexcept : _entry(std::move(other._entry)) {}

TimerHandle& TimerHandle::operator=(TimerHandle&& other) noexcept {
    if (this != &other) {
        cancel();
        _entry = std::move(other._entry);
    }
    return *this;
}

void TimerHandle::cancel() noexcept {
    if (!_entry) {
        return;
    }
    // Moving the entry out first empties the handle, so a repeated cancel() returns at once.
    const auto entry = std::move(_entry);
    if (entry->active) {
        entry->active = false;
        if (entry->scheduler) {
            entry->scheduler->stop(*entry);
        }
    }
}

void SleepAwaiter::await_suspend(std::coroutine_handle<> handle) {
    // The timer handle sits in the awaiter, so destroying the suspended coroutine's frame cancels
    // the timer and nothing resumes a dead coroutine.
    _timer = _scheduler.after(_delay, [handle] { handle.resume(); });
}

std::shared_ptr<detail::TimerEntry> Scheduler::makeEntry(Duration interval, bool periodic,
                                                         std::function<void()> callback) {
    auto entry = std::make_shared<detail::TimerEntry>();
    entry->callback = std::move(callback);
    // A negative interval becomes zero, so -5 ms acts like 0 ms.
    entry->interval = std::max(interval, Duration::zero());
    entry->periodic = periodic;
    entry->scheduler = this;
    return entry;
}

TimerHandle Scheduler::after(Duration delay, std::function<void()> callback) {
    auto entry = makeEntry(delay, false, std::move(callback));
    start(entry);
    return TimerHandle(std::move(entry));
}

TimerHandle Scheduler::every(Duration period, std::function<void()> callback) {
    // A zero period would spin the event loop.
    auto entry = makeEntry(std::max(period, Duration(1)), true, std::move(callback));
    start(entry);
    return TimerHandle(std::move(entry));
}

void Scheduler::post(std::function<void()> callback) {
    start(makeEntry(Duration::zero(), false, std::move(callback)));
}

void Scheduler::fire(const std::shared_ptr<detail::TimerEntry>& entry) {
    if (!entry->active) {
        return;
    }
    if (!entry->periodic) {
        // Cleared before the callback runs, so isActive() is already false inside it and a
        // cancel() there skips stop().
        entry->active = false;
    }
    // The entry stays alive through `entry` even if the callback cancels its own handle.
    runGuarded(entry->callback);
}

void afterFrame(Scheduler& scheduler, QObject* context, std::function<void()> fn) {
    scheduler.post([guard = QPointer<QObject>(context), fn = std::move(fn)] {
        if (guard) {
            fn();
        }
    });
}

}  // namespace vesk::core
