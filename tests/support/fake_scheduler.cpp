// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "support/fake_scheduler.h"

namespace vesk::test {

// Keeps pending timers in a map ordered by due time, then by start number, and fires them as
// advance() moves the clock. Entries still queued at destruction are made inactive and lose their
// pointer back here.
FakeScheduler::~FakeScheduler() {
    for (auto& [key, entry] : _queue) {
        entry->scheduler = nullptr;
        entry->active = false;
    }
}

void FakeScheduler::advance(core::Duration delta) {
    const core::TimePoint target = _now + delta;
    while (!_queue.empty() && _queue.begin()->first.first <= target) {
        auto node = _queue.extract(_queue.begin());
        const std::shared_ptr<core::detail::TimerEntry> entry = std::move(node.mapped());
        _now = std::max(_now, node.key().first);
        if (entry->periodic && entry->active) {
            // Queued again before it fires, so its callback can still stop it. With an interval of
            // 10, advance(25) fires at 10 and 20 and leaves 30 queued.
            _queue.emplace(Key{_now + entry->interval, _sequence++}, entry);
        }
        fire(entry);
    }
    _now = std::max(_now, target);
}

void FakeScheduler::start(const std::shared_ptr<core::detail::TimerEntry>& entry) {
    _queue.emplace(Key{_now + entry->interval, _sequence++}, entry);
}

void FakeScheduler::stop(core::detail::TimerEntry& entry) noexcept {
    for (auto it = _queue.begin(); it != _queue.end(); ++it) {
        if (it->second.get() == &entry) {
            _queue.erase(it);
            return;
        }
    }
}

}  // namespace vesk::test
