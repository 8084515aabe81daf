// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QDateTime>

namespace vesk::core {

// Calendar time for log stamps and "last opened" dates; tests substitute a fixed time.
class WallClock {
public:
    virtual ~WallClock() = default;
    // Local time.
    virtual QDateTime now() const { return QDateTime::currentDateTime(); }
};

}  // namespace vesk::core
