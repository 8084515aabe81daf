// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <filesystem>
#include <vector>

#include "presets/preset_types.h"

namespace vesk::engine {

class DriverCatalog;

// The inks that come with the engine: <resource root>/inks.toml, each with its calibration rows
// per driver and resolution. A row names its profile by file name in <resource root>/icc/.
// No file means no system inks; a file that does not read as valid inks throws
// std::runtime_error naming the file, the place and what is wrong.
std::vector<InkPreset> loadSystemInks(const std::filesystem::path& file,
                                      const std::filesystem::path& iccFolder,
                                      const DriverCatalog& catalog);

}  // namespace vesk::engine
