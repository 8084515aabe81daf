// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <filesystem>

#include "quicklook/archive/random_access_source.h"

namespace vesk::quicklook {

// A regular file opened read-only; closed when the source goes, whatever happened.
class FileSource final : public RandomAccessSource {
public:
    // Throws std::system_error with the system's error when the file cannot be opened, and
    // invalidArchive for anything but a regular file (a FIFO must not block the caller).
    explicit FileSource(const std::filesystem::path& path);
    ~FileSource() override;
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    std::uint64_t length() override;
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override;

private:
    int _fd = -1;
};

}  // namespace vesk::quicklook
