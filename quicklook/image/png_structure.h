// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace vesk::quicklook {

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(PixelSize, PixelSize) = default;
};

// The image size from the IHDR of a PNG whose chunk structure is sound, without decoding it:
// a valid IHDR first (1 to 4096 pixels a side, a known bit depth and colour type), chunks that
// fit the bytes, no unknown critical chunk, a palette where one is needed, IDAT chunks in one
// run starting with a zlib header, and IEND. The CRCs of all chunks but IDAT are checked; the
// image data is covered by the archive entry's own CRC-32, and checking it twice would double
// the cost of the largest part. Nothing when the bytes are not such a PNG.
std::optional<PixelSize> wellFormedPngSize(std::span<const std::uint8_t> bytes);

// The same check over bytes that come in pieces of any size, for a PNG passed on as it is read;
// the verdict is the one wellFormedPngSize gives for all the pieces together.
class PngStructureCheck {
public:
    void add(std::span<const std::uint8_t> piece);
    // The size once a sound IEND was reached; nothing before, or when the bytes are no such PNG.
    std::optional<PixelSize> result() const;

private:
    enum class Step { signature, header, body, crc, accepted, refused };
    enum class Data { before, inside, after };

    // Takes bytes of a fixed-size field into _field; true once it holds `size` of them.
    bool fill(std::span<const std::uint8_t>& piece, std::size_t size);
    void startChunk();
    void endChunk();

    Step _step = Step::signature;
    std::array<std::uint8_t, 8> _field{};
    std::size_t _filled = 0;
    // The chunk being read: its length and type, the bytes of its body still to come, the CRC
    // over type and body so far, and the body's first bytes (all of IHDR, the zlib header).
    std::uint32_t _length = 0;
    std::array<std::uint8_t, 4> _type{};
    std::uint32_t _remaining = 0;
    std::uint32_t _crc = 0;
    std::array<std::uint8_t, 13> _start{};
    // What was learnt from the chunks before it.
    std::optional<PixelSize> _size;
    std::uint8_t _colourType = 0;
    bool _palette = false;
    Data _data = Data::before;
};

}  // namespace vesk::quicklook
