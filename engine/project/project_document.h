// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The open project as the engine keeps it: plain values, copied freely between threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "project/stored_settings.h"

namespace vesk::engine {

struct ArtworkInfo {
    std::string format;  // the name of an artwork format (imaging/artwork_format.h)
    int width = 0;
    int height = 0;

    bool operator==(const ArtworkInfo&) const = default;
};

// The artwork as it is laid out on a page: upright (as the previews show it) and at its own
// resolution, the one the file stores or else 300 dpi.
struct ArtworkExtent {
    int width = 0;  // pixels, upright
    int height = 0;
    double widthMM = 0;
    double heightMM = 0;
};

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
