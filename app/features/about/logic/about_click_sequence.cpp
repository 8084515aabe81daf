// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/about/logic/about_click_sequence.h"

namespace vesk::about {

AboutClickAction AboutClickSequence::registerClick() {
    const core::TimePoint now = _clock.now();
    // A gap of exactly the window still continues the streak.
    if (_lastTap && now - *_lastTap > kWindow) {
        _count = 0;
    }
    _lastTap = now;
    ++_count;
    if (_count < kTarget) {
        return AboutClickAction::continueStreak;
    }
    reset();
    return AboutClickAction::triggerFineScan;
}

void AboutClickSequence::reset() {
    _count = 0;
    _lastTap.reset();
}

}  // namespace vesk::about
