// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/home/logic/recent_project_repository.h"

#include <QFileInfo>

#include "models/preset_repository.h"

namespace vesk::home {

// Turns the preset repository's items into Home's records, one for one, and forwards removing and
// clearing to it. Nothing is kept between calls, so each load asks the source and the disk anew.
QList<RecentProject> TypedRecentProjectRepository::load() {
    const QList<records::RecentProjectItem> items = _presets.recentProjects();
    QList<RecentProject> projects;
    projects.reserve(items.size());
    for (const records::RecentProjectItem& item : items) {
        // The empty path is ruled out first, so an entry without a thumbnail costs no disk check.
        const bool thumbnail =
            !item.thumbnailPath.isEmpty() && QFileInfo::exists(item.thumbnailPath);
        // Filled by position: the values must follow RecentProject's field order, as swapped
        // neighbours of the same type would still compile.
        projects.append({item.path, item.name, item.lastOpenedAt, item.thumbnailPath,
                         item.available, thumbnail});
    }
    return projects;
}

void TypedRecentProjectRepository::remove(const QString& path) {
    _presets.removeRecentProject(path);
}

void TypedRecentProjectRepository::clear() {
    _presets.clearRecentProjects();
}

}  // namespace vesk::home
