// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <vector>

namespace vesk::engine {

// Pulls the white plate back from every edge where it has no neighbour: each pixel (row-major,
// width × height) whose centre lies within chokeMM of an uncovered pixel's centre, or of the
// space outside the image, is cleared. Distances are Euclidean at the given millimetres per
// pixel along each axis, so a cell stretched on the sheet is choked by the same distance in
// both directions. A choke of 0 or less changes nothing.
void chokeCoverage(std::vector<float>& coverage, int width, int height, double mmPerPixelX,
                   double mmPerPixelY, double chokeMM);

}  // namespace vesk::engine
