// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <string>
#include <string_view>
#include <toml++/toml.h>

#include "project/project_document.h"
#include "project/project_limits.h"

namespace vesk::engine {

// The TOML description of a project: its name, id, active page and pages with their settings.
// Project files carry it as project.toml, recovery packages as state.toml. Reading trusts
// nothing: every id must be a UUID, every format one of the four, the pages, names and declared
// artwork sizes within the project limits, and the artwork entry of each page is the one made
// from its id and format, so it is safe as a path below a folder of ours.
class ProjectManifest {
public:
    static constexpr std::int64_t kFormat = 1;

    // "<folder>/<page id>.<extension>".
    static std::string artworkEntry(std::string_view folder, const ProjectPage& page);

    static toml::table toToml(const ProjectDocument& document, std::string_view artworkFolder);
    // The document without working files (artworkFile and thumbnailFile stay empty).
    static ProjectDocument fromToml(const toml::table& manifest, std::string_view artworkFolder,
                                    const ProjectLimits& limits);

    static toml::table parse(std::string_view text);
    static std::string serialize(const toml::table& manifest);
};

}  // namespace vesk::engine
