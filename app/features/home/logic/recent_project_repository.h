// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QList>
#include <QString>

#include "features/home/logic/recent_project.h"

namespace vesk::ffi {
class RipFfiWrapper;
}

namespace vesk::home {

// Where Home's recent-project list comes from. Every call is synchronous.
class RecentProjectRepository {
public:
    virtual ~RecentProjectRepository() = default;

    // In the source's order; `available` is the source's own flag.
    virtual QList<RecentProject> load() = 0;
    virtual void remove(const QString& path) = 0;
    virtual void clear() = 0;
};

// The engine's typed recent-project rows through the bridge. Failures leave as
// core::PresetRepositoryException with the operation "load recent projects", "remove recent
// project" or "clear recent projects" and the failure's text as its message.
class TypedRecentProjectRepository : public RecentProjectRepository {
public:
    explicit TypedRecentProjectRepository(ffi::RipFfiWrapper& wrapper) : _wrapper(wrapper) {}

    // thumbnailAvailable is whether the thumbnail file exists now.
    QList<RecentProject> load() override;
    void remove(const QString& path) override;
    void clear() override;

private:
    ffi::RipFfiWrapper& _wrapper;
};

}  // namespace vesk::home
