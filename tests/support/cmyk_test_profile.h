// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk::test {

// A small CMYK output profile for tests and benchmarks: a plain subtractive device (each ink
// absorbs its complement of sRGB, black darkens all three, the separation puts 80 % of the grey
// part into black) sampled into its device-to-Lab and Lab-to-device tables.
std::vector<std::uint8_t> cmykTestProfile();
// The same written to a file; false when it cannot be.
bool writeCmykTestProfile(const std::string& path);
// An sRGB display profile, which is not CMYK.
bool writeRgbTestProfile(const std::string& path);

}  // namespace vesk::test
