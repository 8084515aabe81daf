// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

class QObject;

namespace vesk::core {

using Duration = std::chrono::milliseconds;
using TimePoint = std::chrono::nanoseconds;  // since an arbitrary, fixed origin

class Scheduler;

namespace detail {
struct TimerEntry {
    std::function<void()> callback;
    Duration interval{0};
    bool periodic = false;
    bool active = true;
    Scheduler* scheduler = nullptr;  // cleared when the scheduler goes away first
};
}  // namespace detail

// Owns one scheduled timer; destroying or cancelling the handle stops it. Move-only.
class [[nodiscard]] TimerHandle {
public:
    TimerHandle() = default;
    TimerHandle(TimerHandle&& other) noexcept;
    TimerHandle& operator=(TimerHandle&& other) noexcept;
    TimerHandle(const TimerHandle&) = delete;
    TimerHandle& operator=(const TimerHandle&) = delete;
    ~TimerHandle() { cancel(); }

    void cancel() noexcept;
    // A one-shot timer stops being active once it has fired.
    bool isActive() const noexcept { return _entry && _entry->active; }

private:
    friend class Scheduler;
    explicit TimerHandle(std::shared_ptr<detail::TimerEntry> entry) : _entry(std::move(entry)) {}
    std::shared_ptr<detail::TimerEntry> _entry;
};

// Awaitable returned by Scheduler::sleep. It suspends even for a zero delay, so the coroutine
// always resumes from the event loop, never inside the caller.
class SleepAwaiter {
public:
    SleepAwaiter(Scheduler& scheduler, Duration delay) : _scheduler(scheduler), _delay(delay) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const noexcept {}

private:
    Scheduler& _scheduler;
    Duration _delay;
    TimerHandle _timer;
};

// Every timer, delay and time limit of the application goes through a Scheduler, so tests can
// run a 30-second limit in microseconds. Callbacks run on the thread that owns the scheduler;
// an exception escaping one is reported as unhandled, never propagated into the event loop.
class Scheduler {
public:
    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;
    virtual ~Scheduler() = default;

    // Monotonic.
    virtual TimePoint now() const = 0;

    TimerHandle after(Duration delay, std::function<void()> callback);
    TimerHandle every(Duration period, std::function<void()> callback);
    // Runs the callback after the current event, without a handle to cancel it.
    void post(std::function<void()> callback);
    SleepAwaiter sleep(Duration delay) { return SleepAwaiter(*this, delay); }

protected:
    friend class TimerHandle;
    // The backend keeps `entry` alive until it is cancelled or, for a one-shot timer, has fired.
    virtual void start(const std::shared_ptr<detail::TimerEntry>& entry) = 0;
    virtual void stop(detail::TimerEntry& entry) noexcept = 0;
    // Shared by backends: marks a one-shot as done, then runs the callback behind the guard.
    static void fire(const std::shared_ptr<detail::TimerEntry>& entry);

private:
    std::shared_ptr<detail::TimerEntry> makeEntry(Duration interval, bool periodic,
                                                  std::function<void()> callback);
};

// Runs fn after the current event, unless context has been destroyed by then.
void afterFrame(Scheduler& scheduler, QObject* context, std::function<void()> fn);

}  // namespace vesk::core
