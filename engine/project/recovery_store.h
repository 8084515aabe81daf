// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "project/project_document.h"
#include "project/project_limits.h"

namespace vesk::engine {

class WorkFolder;

struct RecoveredProject {
    ProjectDocument document;  // artworkFile set; thumbnails not drawn yet
    // The project file it was last saved to; "" for none, and for a path that is not absolute
    // or names no .veskstudio file, so that Save asks where to save it.
    std::string savedPath;
};

// Recovery packages under <cache root>/recovery: one folder per project id holding state.toml
// (the unsaved project: name, id, file, pages with their settings) and pages/, a copy of each
// page's artwork. state.toml is written last and atomically, so a package always reads whole.
// Packages are written and read against the same project limits. Nothing is ever read or
// removed outside the recovery folder: a package folder or its pages/ that is a link is refused.
class RecoveryStore {
public:
    // `limits` must outlive the store.
    RecoveryStore(const std::filesystem::path& cacheRoot, const ProjectLimits& limits);

    const std::filesystem::path& folder() const { return _folder; }
    // <recovery folder>/<project id>/state.toml; the id must be a UUID.
    std::filesystem::path statePath(const std::string& projectId) const;

    // Writes (or brings up to date) the package of the document; one beyond the limits is refused
    // before anything is written.
    std::filesystem::path write(const ProjectDocument& document,
                                const std::string& savedPath) const;
    // The state.toml paths of every package, in path order.
    std::vector<std::string> list() const;
    // Reads a package given by its state.toml path and copies its artwork into the work folder.
    RecoveredProject read(const std::filesystem::path& statePath, WorkFolder& work) const;

    // Removes the package of a project id; a text that is not a UUID removes nothing.
    bool discard(const std::string& projectId) const;
    // Removes the package named by its folder or its state.toml, only when that lies directly
    // inside the recovery folder.
    bool discardPath(const std::filesystem::path& path) const;

private:
    // The canonical package folder for a path, or empty when it is not one of ours.
    std::filesystem::path packageFolder(const std::filesystem::path& path) const;

    std::filesystem::path _folder;
    const ProjectLimits& _limits;
};

}  // namespace vesk::engine
