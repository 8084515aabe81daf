// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// A print stream held in memory, read as the stream reader reads a file.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

#include "prn_info/prn_reader.h"

namespace vesk::test {

class MemorySource final : public engine::prn::ByteSource {
public:
    // `bytes` must outlive the source; each read gives at most `piece` bytes, so that a reader
    // which asked for more must ask again.
    explicit MemorySource(std::span<const std::uint8_t> bytes,
                          std::size_t piece = std::numeric_limits<std::size_t>::max())
        : _bytes(bytes), _piece(piece) {}
    std::size_t read(std::span<std::uint8_t> out) override {
        const std::size_t n = std::min({out.size(), _bytes.size() - _at, _piece});
        std::memcpy(out.data(), _bytes.data() + _at, n);
        _at += n;
        return n;
    }

private:
    std::span<const std::uint8_t> _bytes;
    std::size_t _piece;
    std::size_t _at = 0;
};

}  // namespace vesk::test
