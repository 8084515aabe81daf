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
    // artworkFile set, and thumbnailFile where the file kept a sound thumbnail of the page; the
    // artworkCrc the description records kept only where it is the CRC of the bytes read.
    ProjectDocument document;
    std::vector<std::uint8_t> thumbnail;  // the stored preview/thumbnail.png, empty without one
};

// A project file: a ZIP archive of project.toml, each page's artwork as imported under
// artwork/, the pages' thumbnails back to back in one entry, and the two PNG previews, every
// entry stored uncompressed.
class ProjectArchive {
public:
    static constexpr const char* kManifestEntry = "project.toml";
    static constexpr const char* kArtworkFolder = "artwork";
    static constexpr const char* kPageThumbnailsEntry = "thumbnails/pages";
    static constexpr const char* kThumbnailEntry = "preview/thumbnail.png";
    static constexpr const char* kPreviewEntry = "preview/preview.png";
    // A page thumbnail larger than this is not kept in the file (it is drawn again on opening).
    static constexpr std::uint64_t kMostPageThumbnailBytes = 1U << 20;

    // Writes the archive to a temporary file in the target's folder, flushes it and renames it
    // over the target. The pages' thumbnails are taken from their thumbnailFile. A project beyond
    // the limits, which read() would refuse, is refused with why before anything is written.
    static void write(const ProjectDocument& document, const PreviewImages& previews,
                      const std::filesystem::path& target, const ProjectLimits& limits);

    // Reads and checks a project file, extracting the artwork into the work folder under names
    // of its own. Every entry's kind and size, what they unpack to together and each page's
    // declared size are checked before anything is unpacked, and each artwork's leading bytes
    // before it is written. A damaged or hostile archive throws EngineError and leaves no file
    // behind; no entry name is ever used as a path. Stops early when `cancelled` turns true.
    static LoadedProject read(const std::filesystem::path& file, WorkFolder& work,
                              const ProjectLimits& limits, const std::atomic<bool>& cancelled);
};

}  // namespace vesk::engine
