// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "core/scheduler.h"
#include "core/wall_clock.h"

namespace vesk::test {

// Time that moves only when the test says so. advance() fires every timer that falls due, in
// order of due time (ties in order of scheduling), with now() set to each one's due time.
class FakeScheduler final : public core::Scheduler {
public:
    ~FakeScheduler() override;

    core::TimePoint now() const override { return _now; }

    void advance(core::Duration delta);
    // Fires what is due now, including zero-delay work posted while doing so.
    void flush() { advance(core::Duration::zero()); }
    std::size_t pendingCount() const { return _queue.size(); }

protected:
    void start(const std::shared_ptr<core::detail::TimerEntry>& entry) override;
    void stop(core::detail::TimerEntry& entry) noexcept override;

private:
    using Key = std::pair<core::TimePoint, std::uint64_t>;
    core::TimePoint _now{0};
    std::uint64_t _sequence = 0;
    std::map<Key, std::shared_ptr<core::detail::TimerEntry>> _queue;
};

class FixedWallClock final : public core::WallClock {
public:
    explicit FixedWallClock(QDateTime time) : _time(std::move(time)) {}
    QDateTime now() const override { return _time; }
    void set(QDateTime time) { _time = std::move(time); }

private:
    QDateTime _time;
};

}  // namespace vesk::test
