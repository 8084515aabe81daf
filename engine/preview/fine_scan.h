// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace vesk::engine {

// What a drop-size fine scan can compare at one resolution.
struct FineScanOptions {
    std::vector<std::string> channels;
    // Picolitres per drop level; NaN where the resolution has no such level.
    double dropSizes[3] = {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::quiet_NaN()};
    // How many drop sizes beyond the first the resolution prints with: 0, 1 or 2. With 1 there
    // is no level 3, so levels 2 and 3 cannot be compared.
    std::int32_t dropModeCode = 0;
    bool available = false;
    bool counterpartSelectable = false;
    // Bit value 1: level 2 can be compared with level 1; bit value 2: level 3 can.
    std::int32_t counterpartMask = 0;
};

// The options for the ink channels of a printer (each named once, in order) and the drop sizes
// of its resolution, smallest first; sizes past the third are not offered.
FineScanOptions fineScanOptions(const std::vector<std::string>& channels,
                                const std::vector<double>& dropSizes);

// Why an export of this request cannot be made, or "" when it can. compareMode 0 compares drop
// level 1 with 2, 1 level 1 with 3, 2 level 2 with 3; density is a fraction above 0, at most 1.
std::string fineScanRefusal(const FineScanOptions& options, const std::string& channel,
                            std::int32_t compareMode, double density);

// Where the fine-scan images of a controller with this cache root are written.
std::filesystem::path fineScanFolder(const std::filesystem::path& cacheRoot);
// Whether `file` is a fine-scan image written into `folder`: a chart that prints as it was drawn.
bool isFineScanImage(const std::filesystem::path& folder, const std::filesystem::path& file);

// Writes the fine-scan image of a request that passed fineScanRefusal into `folder` (made when
// missing) and returns its path: two rows of eleven patches in the channel's colour, coverage
// rising in tenths of the density; the upper row is the smaller drop, the lower one the larger
// at the coverage that lays the same ink. Throws imaging::ImagingError when it cannot be drawn
// and SoftProofError when it cannot be written.
std::filesystem::path writeFineScanImage(const std::filesystem::path& folder,
                                         const FineScanOptions& options, const std::string& channel,
                                         std::int32_t compareMode, double density);

}  // namespace vesk::engine
