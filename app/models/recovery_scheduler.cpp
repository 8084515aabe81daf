// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "models/recovery_scheduler.h"

#include <utility>

namespace vesk::models {

RecoveryScheduler::RecoveryScheduler(core::Scheduler& scheduler, core::Duration delay,
                                     std::function<void()> onFire)
    : _scheduler(scheduler), _delay(delay), _onFire(std::move(onFire)) {}

void RecoveryScheduler::markChanged() {
    if (_disposed || _timer.isActive()) {
        return;
    }
    _timer = _scheduler.after(_delay, [this] {
        // A one-shot is inactive once it fired, so a change made by onFire arms a new timer.
        if (!_disposed && _onFire) {
            _onFire();
        }
    });
}

void RecoveryScheduler::cancel() {
    _timer.cancel();
}

void RecoveryScheduler::dispose() {
    cancel();
    _disposed = true;
}

}  // namespace vesk::models
