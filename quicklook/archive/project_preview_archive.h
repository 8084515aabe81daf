// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "quicklook/archive/project_preview_archive_error.h"

namespace vesk::quicklook {

class FileSource;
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

// One of the previews read in pieces, for a caller that passes the bytes on as they come
// instead of holding all of them. Opening it finds and checks the entry; the bytes themselves
// are checked once the last piece has been read, so none may be taken as sound before read()
// has returned nothing. Throws as readPreview does.
class PreviewReader {
public:
    PreviewReader(const std::filesystem::path& at, std::string_view named);
    PreviewReader(RandomAccessSource& source, std::uint64_t archiveSize, std::string_view named);
    ~PreviewReader();
    PreviewReader(const PreviewReader&) = delete;
    PreviewReader& operator=(const PreviewReader&) = delete;

    std::uint64_t size() const { return _size; }
    // The next bytes of the preview, read into `buffer` (not empty while bytes are left);
    // nothing once all were read and found to be what the archive stored.
    std::span<const std::uint8_t> read(std::span<std::uint8_t> buffer);

private:
    void open(RandomAccessSource& source, std::uint64_t archiveSize, std::string_view named);

    std::unique_ptr<FileSource> _file;
    RandomAccessSource* _source = nullptr;
    std::uint64_t _offset = 0;
    std::uint64_t _size = 0;
    std::uint64_t _done = 0;
    std::uint32_t _expectedCrc = 0;
    std::uint32_t _crc = 0;
    std::array<std::uint8_t, 33> _head{};
    bool _checked = false;
};

// True when the bytes start like a PNG whose first chunk is an IHDR of 1 to 4096 pixels a side,
// and every chunk up to IEND fits in the bytes there are.
bool isBoundedPNG(std::span<const std::uint8_t> bytes);

}  // namespace ProjectPreviewArchive

}  // namespace vesk::quicklook
