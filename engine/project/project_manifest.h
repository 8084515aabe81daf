// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <toml++/toml.h>
#include <vector>

#include "project/project_document.h"
#include "project/project_limits.h"

namespace vesk::engine {

// The TOML description of a project: its name, id, active page and pages with their settings.
// Project files carry it as project.toml, recovery packages as state.toml. Reading trusts
// nothing: every id must be a UUID, every format one of the artwork formats, the pages, names and
// declared artwork sizes within the project limits, and the artwork entry of each page is the one
// made from its id and format, so it is safe as a path below a folder of ours.
class ProjectManifest {
public:
    static constexpr std::int64_t kFormat = 1;

    // A page's thumbnail as a project file keeps it: the thumbnails of all pages lie back to
    // back, in page order, in one entry; each is this many bytes with this CRC-32. 0 bytes: none.
    struct PackedThumbnail {
        std::uint64_t bytes = 0;
        std::uint32_t crc = 0;

        bool operator==(const PackedThumbnail&) const = default;
    };

    // "<folder>/<page id>.<extension>".
    static std::string artworkEntry(std::string_view folder, const ProjectPage& page);

    // `thumbnails`, one for each page or none at all, tells where the pages' thumbnails are.
    static toml::table toToml(const ProjectDocument& document, std::string_view artworkFolder,
                              std::span<const PackedThumbnail> thumbnails = {});
    // The document without working files (artworkFile and thumbnailFile stay empty). Each
    // page's artworkCrc is the one the description records: whoever reads the artwork keeps it
    // only where the bytes are shown to have it.
    static ProjectDocument fromToml(const toml::table& manifest, std::string_view artworkFolder,
                                    const ProjectLimits& limits);
    // One for each page fromToml() reads, in the same order; a page without a thumbnail, or
    // with a record that makes no sense, has 0 bytes.
    static std::vector<PackedThumbnail> packedThumbnails(const toml::table& manifest);

    static toml::table parse(std::string_view text);
    static std::string serialize(const toml::table& manifest);
};

}  // namespace vesk::engine
