// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "quicklook/archive/memory_source.h"

#include <algorithm>

namespace vesk::quicklook {

// Copies from borrowed bytes and returns how many it gave: 0 at or past the end, fewer near it, so
// 10 bytes read at offset 8 give 2.
std::size_t MemorySource::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    if (offset >= _bytes.size()) {
        return 0;
    }
    const auto available = _bytes.subspan(static_cast<std::size_t>(offset));
    const std::size_t count = std::min(available.size(), buffer.size());
    std::copy_n(available.begin(), count, buffer.begin());
    return count;
}

}  // namespace vesk::quicklook
