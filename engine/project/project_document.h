// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The open project as the engine keeps it: plain values, copied freely between threads.
#pragma once

#include <filesystem>
#include <string>
#include <toml++/toml.h>
#include <vector>

namespace vesk::engine {

struct ArtworkInfo {
    std::string format;  // "png", "jpeg", "tiff" or "webp"
    int width = 0;
    int height = 0;

    bool operator==(const ArtworkInfo&) const = default;
};

struct ProjectPage {
    std::string id;  // UUID
    std::string name;
    ArtworkInfo artwork;
    std::filesystem::path artworkFile;    // the working copy, under the cache root
    std::filesystem::path thumbnailFile;  // the page-strip thumbnail, under the cache root
    int thumbnailRevision = 1;            // bumped whenever the thumbnail is drawn again
    toml::table settings;                 // the page's print settings, opaque here
};

struct ProjectDocument {
    std::string id;  // UUID
    std::string name;
    int activeIndex = -1;
    std::vector<ProjectPage> pages;
};

}  // namespace vesk::engine
