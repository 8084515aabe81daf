// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QString>

namespace vesk::home {

// One entry of Home's recent-project list. A value: a change makes a new record.
struct RecentProject {
    QString path;                     // as the engine lists it
    QString name;                     // may be empty
    QString lastOpenedAt;             // the engine's ISO-8601 date-time text
    QString thumbnailPath;            // "" when there is none
    bool available = false;           // the project file can be reached
    bool thumbnailAvailable = false;  // thumbnailPath named an existing file when listed

    RecentProject withAvailable(bool reachable) const {
        RecentProject copy = *this;
        copy.available = reachable;
        return copy;
    }

    // lastOpenedAt in local time as "yyyy-MM-dd HH:mm"; a text that is no ISO-8601 date-time
    // comes back unchanged. A time without a zone is taken as local already.
    QString localLastOpenedAt() const;

    bool operator==(const RecentProject&) const = default;
};

}  // namespace vesk::home
