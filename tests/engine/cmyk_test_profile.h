// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <filesystem>

namespace vesk::test {

// Writes a small CMYK output profile (Lab in and out through lookup tables, full grey
// replacement) for tests and benchmarks that need an ink's ICC profile. Throws on failure.
void writeCmykTestProfile(const std::filesystem::path& file);

}  // namespace vesk::test
