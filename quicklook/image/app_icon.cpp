// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "quicklook/image/app_icon.h"

namespace vesk::quicklook {

// Follows Linux's /proc/self/exe link and drops the file name and its folder, so /opt/x/bin/tool
// yields the prefix /opt/x.
std::optional<std::filesystem::path> installedAppIconPath() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::nullopt;
    }
    return executable.parent_path().parent_path() /
           "share/icons/hicolor/512x512/apps/vesk-studio.png";
}

}  // namespace vesk::quicklook
