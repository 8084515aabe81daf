// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>

namespace vesk::test {

// How many of this process's descriptors are open on `file`. Counted by what they name: the
// process opens and closes other files meanwhile (thread pools, temporary files).
inline long timesOpen(const std::string& file) {
    const std::filesystem::path wanted = std::filesystem::canonical(file);
    std::error_code ignored;
    return static_cast<long>(
        std::count_if(std::filesystem::directory_iterator("/proc/self/fd"),
                      std::filesystem::directory_iterator{}, [&](const auto& entry) {
                          return std::filesystem::read_symlink(entry.path(), ignored) == wanted;
                      }));
}

}  // namespace vesk::test
