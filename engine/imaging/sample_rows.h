// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Loops over rows of samples that the plates run through millions of times a page, written in
// blocks of 16 bytes so they go 16 samples an instruction whatever the build lets the compiler
// do with plain loops.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vesk::engine::imaging {

namespace rows {

using Block = std::uint8_t __attribute__((vector_size(16)));
constexpr std::size_t kBlock = sizeof(Block);

inline Block load(const std::uint8_t* at) {
    Block block;
    std::memcpy(&block, at, kBlock);
    return block;
}

}  // namespace rows

// out[i] = the smaller of a[i] and b[i]; out may be a.
inline void leastOf(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out,
                    std::size_t count) {
    std::size_t i = 0;
    for (; i + rows::kBlock <= count; i += rows::kBlock) {
        const rows::Block x = rows::load(a + i);
        const rows::Block y = rows::load(b + i);
        const rows::Block least = x < y ? x : y;
        std::memcpy(out + i, &least, rows::kBlock);
    }
    for (; i < count; ++i) {
        out[i] = std::min(a[i], b[i]);
    }
}

// Whether any of `bytes` bytes is other than 0.
inline bool anySet(const void* data, std::size_t bytes) {
    const auto* at = static_cast<const std::uint8_t*>(data);
    rows::Block any{};
    std::size_t i = 0;
    for (; i + rows::kBlock <= bytes; i += rows::kBlock) {
        any |= rows::load(at + i);
    }
    std::uint8_t rest = 0;
    for (; i < bytes; ++i) {
        rest |= at[i];
    }
    for (std::size_t k = 0; k < rows::kBlock; ++k) {
        rest |= any[k];
    }
    return rest != 0;
}

}  // namespace vesk::engine::imaging
