// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// libFuzzer entry: any bytes as a print stream, read for its summary and again with every row
// handed out, as vesk-prn-info reads a file and writes its plates. The reader may refuse them
// with FormatError and nothing else.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "prn_info/prn_reader.h"

using namespace vesk::engine;

namespace {

class Bytes final : public prn::ByteSource {
public:
    explicit Bytes(std::span<const std::uint8_t> bytes) : _bytes(bytes) {}
    std::size_t read(std::span<std::uint8_t> out) override {
        // Small pieces, so that no record arrives in one read.
        const std::size_t n = std::min({out.size(), _bytes.size() - _at, std::size_t{61}});
        std::memcpy(out.data(), _bytes.data() + _at, n);
        _at += n;
        return n;
    }

private:
    std::span<const std::uint8_t> _bytes;
    std::size_t _at = 0;
};

// Every row must have one dot per dot of the page for each slot it names.
class Rows final : public prn::PlateRows {
public:
    void started(const prn::Header& header) override { _width = header.widthDots; }
    void row(int, prn::Plate, int, const std::vector<int>& slots,
             const std::vector<std::span<const std::uint8_t>>& dots) override {
        if (slots.size() != dots.size()) {
            std::abort();
        }
        for (const auto& plate : dots) {
            if (plate.size() != static_cast<std::size_t>(_width)) {
                std::abort();
            }
        }
    }

private:
    int _width = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    for (const bool withRows : {false, true}) {
        Bytes source(bytes);
        Rows rows;
        try {
            prn::readStream(source, withRows ? &rows : nullptr);
        } catch (const prn::FormatError&) {
        }
    }
    return 0;
}
