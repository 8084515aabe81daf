// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include "core/scheduler.h"

namespace vesk::about {

enum class AboutClickAction { continueStreak, triggerFineScan };

// Counts quick taps on the About dialog's logo: the tenth one with no gap of more than two
// seconds between two taps in a row asks for the drop-size fine scan and starts over.
class AboutClickSequence {
public:
    static constexpr core::Duration kWindow = std::chrono::seconds(2);
    static constexpr int kTarget = 10;

    explicit AboutClickSequence(const core::Scheduler& clock) : _clock(clock) {}

    AboutClickAction registerClick();
    void reset();
    int count() const noexcept { return _count; }

private:
    const core::Scheduler& _clock;
    int _count = 0;
    std::optional<core::TimePoint> _lastTap;
};

}  // namespace vesk::about
