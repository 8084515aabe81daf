// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QString>

namespace vesk::records {

// One recent project as the engine lists it (a RipRecentProjectItem row).
struct NativeRecentProjectRow {
    QString path;
    QString name;           // may be empty
    QString lastOpenedAt;   // ISO-8601
    QString thumbnailPath;  // may be empty
    bool available = false;

    bool operator==(const NativeRecentProjectRow&) const = default;
};

}  // namespace vesk::records
