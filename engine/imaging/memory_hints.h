// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <utility>

namespace vesk::engine::imaging {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// The whole `unit`-sized, `unit`-aligned pieces within [data, data + bytes): start and length,
// the length 0 when none fits.
inline std::pair<void*, std::size_t> alignedWithin(const void* data, std::size_t bytes,
                                                   std::size_t unit) {
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + unit - 1) & ~(unit - 1);
    const std::uintptr_t last = (start + bytes) & ~(unit - 1);
    return {reinterpret_cast<void*>(first), last > first ? last - first : 0};
}

// Large pixel buffers in huge pages: faulting them in a small page at a time costs the kernel
// about as long as drawing into them. Only a hint: where the system declines, the pages come
// small as they are touched.
inline void adviseHugePages(void* data, std::size_t bytes) {
    if (const auto [huge, length] = alignedWithin(data, bytes, kHugePage); length > 0) {
        madvise(huge, length, MADV_HUGEPAGE);
    }
}

}  // namespace vesk::engine::imaging
