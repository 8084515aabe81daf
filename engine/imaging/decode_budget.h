// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>

namespace vesk::engine::imaging {

// The most pixels a decoder that takes artwork whole, or a TIFF strip or tile, in one call may
// be handed: nothing can stop such a call halfway and it holds every pixel at once, so about a
// second's work at most.
inline constexpr std::uint64_t kWholeDecodePixels = std::uint64_t{1} << 25;

}  // namespace vesk::engine::imaging
