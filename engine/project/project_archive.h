// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "project/project_document.h"
#include "project/project_limits.h"

namespace vesk::engine {

class WorkFolder;

struct PreviewImages {
    std::vector<std::uint8_t> thumbnail;  // preview/thumbnail.png, at most 512 px a side
    std::vector<std::uint8_t> preview;    // preview/preview.png, at most 2048 px a side
};

struct LoadedProject {
    ProjectDocument document;             // artworkFile set; thumbnails not drawn yet
    std::vector<std::uint8_t> thumbnail;  // the stored preview/thumbnail.png, empty without one
};

// A project file: a ZIP archive of project.toml, each page's artwork as imported under
// artwork/, and the two PNG previews, every entry stored uncompressed.
class ProjectArchive {
public:
    static constexpr const char* kManifestEntry = "project.toml";
    static constexpr const char* kArtworkFolder = "artwork";
    static constexpr const char* kThumbnailEntry = "preview/thumbnail.png";
    static constexpr const char* kPreviewEntry = "preview/preview.png";

    // Writes the archive to a temporary file in the target's folder, flushes it and renames it
    // over the target. A project beyond the limits, which read() would refuse, is refused with
    // why before anything is written.
    static void write(const ProjectDocument& document, const PreviewImages& previews,
                      const std::filesystem::path& target, const ProjectLimits& limits);

    // Reads and checks a project file, extracting the artwork into the work folder under names
    // of its own. Every entry's kind and size, what they unpack to together and each page's
    // declared size are checked before anything is unpacked, and each artwork's leading bytes
    // before it is written. A damaged or hostile archive throws ProjectError and leaves no file
    // behind; no entry name is ever used as a path. Stops early when `cancelled` turns true.
    static LoadedProject read(const std::filesystem::path& file, WorkFolder& work,
                              const ProjectLimits& limits, const std::atomic<bool>& cancelled);
};

}  // namespace vesk::engine
