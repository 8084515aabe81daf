// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <filesystem>
#include <optional>

namespace vesk::quicklook {

// The application's icon as installed beside the running executable's prefix
// (<prefix>/share/icons/hicolor/512x512/apps/vesk-studio.png); nothing when the executable's
// path cannot be read. The file itself may be missing.
std::optional<std::filesystem::path> installedAppIconPath();

}  // namespace vesk::quicklook
