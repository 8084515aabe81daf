// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vesk::quicklook {

// What the archive reader reads from: a file, or bytes in memory for tests and fuzzing.
// Failures of the underlying medium are thrown as std::system_error.
class RandomAccessSource {
public:
    virtual ~RandomAccessSource() = default;

    // The length right now; a file may change under the reader, so it is asked on every read.
    virtual std::uint64_t length() = 0;
    // Reads up to buffer.size() bytes at offset; fewer only at the end, 0 past it.
    virtual std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) = 0;
};

}  // namespace vesk::quicklook
