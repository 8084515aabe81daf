// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "quicklook/archive/project_preview_archive_error.h"

namespace vesk::quicklook {

class RandomAccessSource;

// Reads one of the PNG previews the engine stores in a project file, a ZIP or ZIP64 archive,
// without unpacking it. Nothing in the file is trusted: every count, length and offset is bounded
// before use, and every read must deliver exactly what was asked for.
//
// Failures are std::system_error: ProjectPreviewArchiveError codes for the archive's faults, the
// system's own error for failures of the file system.
namespace ProjectPreviewArchive {

inline constexpr std::string_view thumbnailName = "preview/thumbnail.png";
inline constexpr std::string_view previewName = "preview/preview.png";

// Opens the file at `at`, reads the entry `named` (one of the two names above) and closes the
// file again on every path.
std::vector<std::uint8_t> readPreview(const std::filesystem::path& at, std::string_view named);
// The same over any source; `archiveSize` is what the file system says the archive's size is.
std::vector<std::uint8_t> readPreview(RandomAccessSource& source, std::uint64_t archiveSize,
                                      std::string_view named);

// True when the bytes start like a PNG whose first chunk is an IHDR of 1 to 4096 pixels a side.
bool isBoundedPNG(std::span<const std::uint8_t> bytes);

}  // namespace ProjectPreviewArchive

}  // namespace vesk::quicklook
