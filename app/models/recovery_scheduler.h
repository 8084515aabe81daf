// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

#include "core/scheduler.h"

namespace vesk::models {

// Throttles recovery snapshots of a changed project: the first change arms one timer, later
// changes leave it alone, so at most one snapshot is written per delay, a delay after the first
// change.
class RecoveryScheduler {
public:
    RecoveryScheduler(core::Scheduler& scheduler, core::Duration delay,
                      std::function<void()> onFire);

    core::Duration delay() const noexcept { return _delay; }
    bool isPending() const noexcept { return _timer.isActive(); }

    // Arms the timer unless one is pending or the scheduler is disposed.
    void markChanged();
    void cancel();
    // Cancels; afterwards nothing arms or fires.
    void dispose();

private:
    core::Scheduler& _scheduler;
    core::Duration _delay;
    std::function<void()> _onFire;
    core::TimerHandle _timer;
    bool _disposed = false;
};

}  // namespace vesk::models
