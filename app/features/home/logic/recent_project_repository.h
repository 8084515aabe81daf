// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QList>
#include <QString>

#include "features/home/logic/recent_project.h"

namespace vesk::models {
class PresetRepository;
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

// The engine's recent projects through the application's preset repository, whose failures
// (core::PresetRepositoryException for "load recent projects", "remove recent project" and
// "clear recent projects") pass through unchanged.
class TypedRecentProjectRepository : public RecentProjectRepository {
public:
    explicit TypedRecentProjectRepository(models::PresetRepository& presets) : _presets(presets) {}

    // thumbnailAvailable is whether the thumbnail file exists now.
    QList<RecentProject> load() override;
    void remove(const QString& path) override;
    void clear() override;

private:
    models::PresetRepository& _presets;
};

}  // namespace vesk::home
