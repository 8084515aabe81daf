// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// For fuzz targets whose parser reads files: one scratch folder per process, and the input
// written to a file in it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

namespace vesk::fuzz {

// A fresh folder under the system's temporary folder, removed when the process ends normally.
inline const std::filesystem::path& scratchFolder() {
    static const struct Folder {
        Folder() {
            std::string pattern = (std::filesystem::temp_directory_path() / "vesk-fuzz-XXXXXX");
            if (::mkdtemp(pattern.data()) == nullptr) {
                std::abort();
            }
            path = pattern;
        }
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
        std::filesystem::path path;
    } folder;
    return folder.path;
}

// The bytes as the file `name` in the scratch folder.
inline std::filesystem::path inputFile(std::span<const std::uint8_t> bytes, const char* name) {
    const std::filesystem::path file = scratchFolder() / name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
        std::abort();
    }
    return file;
}

}  // namespace vesk::fuzz
