// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>

#include <QString>

namespace vesk::records {

// One page of the open project as the engine reports it (a RipJobInfo row). The engine texts at
// offsets 8, 24, 32 and 40 are kept under their offsets; the application does not read them.
struct JobInfo {
    QString name;
    QString engineText8;
    QString subtitle;
    QString engineText24;
    QString engineText32;
    QString engineText40;
    QString thumbnailPath;  // a file path or a file URL; "" for none
    bool active = false;
    QString cacheKeyFirst;
    QString cacheKeySecond;
    std::int32_t cacheKeyNumber = 0;
    bool sourceIccMissing = false;

    bool operator==(const JobInfo&) const = default;
};

}  // namespace vesk::records
