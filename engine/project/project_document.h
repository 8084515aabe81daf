// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The open project as the engine keeps it: plain values, copied freely between threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "imaging/artwork_imaging.h"
#include "project/stored_settings.h"

namespace vesk::engine {

struct ProjectPage {
    std::string id;  // UUID
    std::string name;
    ArtworkInfo artwork;
    ArtworkExtent extent;               // read from the artwork file, never stored
    std::filesystem::path artworkFile;  // the working copy, under the cache root
    // The CRC-32 of the working copy once it is known to decode whole, kept in project files so
    // that a copy with the same bytes is taken as it is when the project opens again.
    std::optional<std::uint32_t> artworkCrc;
    std::filesystem::path thumbnailFile;  // the page-strip thumbnail, under the cache root
    int thumbnailRevision = 1;            // bumped whenever the thumbnail is drawn again
    StoredSettings settings;              // the page's print settings, opaque here
};

struct ProjectDocument {
    std::string id;  // UUID
    std::string name;
    int activeIndex = -1;
    std::vector<ProjectPage> pages;
};

}  // namespace vesk::engine
