// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>

#include <QString>

namespace vesk::models {

// One page of the open project as the page strip shows it. The three cache-key parts identify
// the page's thumbnail; the engine changes them when the thumbnail changes.
struct JobEntry {
    bool sourceIccMissing = false;
    // The engine's name, or the localized default name and the page's position from 1.
    QString name{};
    QString subtitle{};
    // A plain path or a file URL; "" for none.
    QString thumbnailPath{};
    bool active = false;
    QString cacheKeyFirst{};
    QString cacheKeySecond{};
    std::int32_t cacheKeyNumber = 0;

    bool operator==(const JobEntry&) const = default;
};

}  // namespace vesk::models
