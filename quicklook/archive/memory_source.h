// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include "quicklook/archive/random_access_source.h"

namespace vesk::quicklook {

// Reads from bytes the caller keeps alive.
class MemorySource final : public RandomAccessSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : _bytes(bytes) {}

    std::uint64_t length() override { return _bytes.size(); }
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override;

private:
    std::span<const std::uint8_t> _bytes;
};

}  // namespace vesk::quicklook
