// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "output/stream/prn_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <zlib.h>

namespace vesk::engine::prn {

// Maps plates to names, inks and channel slots, and converts rows of dots to and from their packed
// form. bitsPerDot() fixes the layout that packing, unpacking, sizing and counting share, so a row
// must be handled with the same levels throughout. The first dot of a byte sits in its highest
// bits. The wire functions put integers in little-endian order, whatever the machine, and carry a
// CRC-32 across calls.
std::string_view plateName(Plate plate) {
    return plate == Plate::white ? "white" : "color";
}

std::optional<Plate> plateFromName(std::string_view name) {
    if (name == "color") {
        return Plate::color;
    }
    if (name == "white") {
        return Plate::white;
    }
    return std::nullopt;
}

std::optional<Plate> plateOfInk(std::string_view ink) {
    if (ink == "C" || ink == "M" || ink == "Y" || ink == "K") {
        return Plate::color;
    }
    // White goes by the first letter alone, so "W" and "W2" both count, while the colour inks must
    // match exactly.
    if (!ink.empty() && ink.front() == 'W') {
        return Plate::white;
    }
    return std::nullopt;
}

int bitsPerDot(int levels) {
    // Level 0 needs a value too, so 3 levels are four values and fill two bits. The depths all
    // divide 8, so no dot straddles two bytes.
    return levels <= 1 ? 1 : levels <= 3 ? 2 : levels <= 15 ? 4 : 8;
}

std::size_t packedRowBytes(int widthDots, int levels) {
    // Rounded up to whole bytes: 10 dots of two bits are 20 bits, so 3 bytes.
    return (static_cast<std::size_t>(widthDots) * static_cast<std::size_t>(bitsPerDot(levels)) +
            7) /
           8;
}

namespace {

#ifdef __SSE2__
// Two bits a dot, 64 dots into 16 bytes at a time: neighbouring dots are joined in pairs within
// 16-bit lanes, pairs of pairs within 32-bit lanes, and those narrowed to their low bytes.
std::size_t packTwoBitBlocks(const std::uint8_t* dots, std::size_t count, std::uint8_t* out) {
    const __m128i lowByte = _mm_set1_epi16(0x00ff);
    const __m128i lowWord = _mm_set1_epi32(0x0000ffff);
    const auto four = [&](const std::uint8_t* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // The first dot of a pair is the low byte of its lane and has to end up above the second.
        // Dots 1, 2, 3, 0 become the pairs 6 and 12, then 6 * 16 + 12 = 108, which is 01 10 11 00.
        // This holds only for dots of 0 to 3.
        const __m128i pairs =
            _mm_or_si128(_mm_and_si128(_mm_slli_epi16(v, 2), lowByte), _mm_srli_epi16(v, 8));
        return _mm_or_si128(_mm_and_si128(_mm_slli_epi32(pairs, 4), lowWord),
                            _mm_srli_epi32(pairs, 16));
    };
    std::size_t done = 0;
    for (; done + 64 <= count; done += 64) {
        // Each lane holds at most 255, so neither this narrowing nor the next one saturates.
        const __m128i first = _mm_packs_epi32(four(dots + done), four(dots + done + 16));
        const __m128i second = _mm_packs_epi32(four(dots + done + 32), four(dots + done + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + done / 4),
                         _mm_packus_epi16(first, second));
    }
    return done;
}
#endif

}  // namespace

void packRow(std::span<const std::uint8_t> dots, int levels, std::span<std::uint8_t> out) {
    const int bits = bitsPerDot(levels);
    const std::size_t perByte = static_cast<std::size_t>(8 / bits);
    std::size_t i = 0;
#ifdef __SSE2__
    // Screening packs every row it makes as it goes, where a byte at a time would hold it up.
    if (bits == 2) {
        // The count of dots becomes a count of bytes: of 150 dots, 128 are done here and the loop
        // below goes on at byte 32.
        i = packTwoBitBlocks(dots.data(), dots.size(), out.data()) / perByte;
    }
#endif
    // The dots left over at the end are or-ed in, so their byte must start at 0; this also keeps
    // the padding bits 0.
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(i), out.end(), 0);
    // Whole bytes first, one byte of dots at a time; most rows of a page are mostly empty.
    const std::size_t whole = dots.size() / perByte;
    for (; i < whole; ++i) {
        const std::uint8_t* d = dots.data() + i * perByte;
        unsigned byte = 0;
        for (std::size_t k = 0; k < perByte; ++k) {
            // Dots are not masked, so one above the depth's range would spill into its neighbour.
            byte = (byte << bits) | d[k];
        }
        out[i] = static_cast<std::uint8_t>(byte);
    }
    for (std::size_t x = whole * perByte; x < dots.size(); ++x) {
        // With 10 dots of two bits, dots 8 and 9 go into byte 2 at shifts 6 and 4.
        const int shift = 8 - bits * (static_cast<int>(x % perByte) + 1);
        out[x / perByte] |= static_cast<std::uint8_t>(dots[x] << shift);
    }
}

std::uint64_t countDots(std::span<const std::uint8_t> packed, int levels) {
    const int bits = bitsPerDot(levels);
    // Each dot's bits folded onto its lowest, which then counts it.
    std::uint64_t low = 0;
    for (int bit = 0; bit < 64; bit += bits) {
        low |= std::uint64_t{1} << bit;
    }
    const auto drops = [&](std::uint64_t word) {
        std::uint64_t any = word;
        for (int shift = 1; shift < bits; ++shift) {
            // Bits of neighbouring dots are shifted in as well, but the mask drops them. The byte
            // 01 10 11 00 leaves 01 01 01 00, three drops.
            any |= word >> shift;
        }
        return static_cast<std::uint64_t>(std::popcount(any & low));
    };
    std::uint64_t count = 0;
    std::size_t at = 0;
    for (; at + 8 <= packed.size(); at += 8) {
        std::uint64_t word;
        // Byte order does not matter here, because each dot lies within one byte. Padding bits
        // must be 0 or they would count as drops.
        std::memcpy(&word, packed.data() + at, sizeof word);
        count += drops(word);
    }
    if (at < packed.size()) {
        std::uint64_t tail = 0;
        std::memcpy(&tail, packed.data() + at, packed.size() - at);
        count += drops(tail);
    }
    return count;
}

void unpackRow(std::span<const std::uint8_t> packed, int levels, std::span<std::uint8_t> dots) {
    const int bits = bitsPerDot(levels);
    if (bits == 8) {
        std::memcpy(dots.data(), packed.data(), dots.size());
        return;
    }
    // A packed byte's dots at once, from a table of every byte value.
    using Table = std::array<std::array<std::uint8_t, 8>, 256>;
    // Built once, on the first call that gets here; C++ makes other threads wait for a static's
    // initialisation.
    static const std::array<Table, 3> tables = [] {
        std::array<Table, 3> all{};
        for (int depth = 0; depth < 3; ++depth) {
            const int b = 1 << depth;
            for (int value = 0; value < 256; ++value) {
                for (int k = 0; k < 8 / b; ++k) {
                    // For two bits, the value 108 gives 1, 2, 3, 0. Entries past the dots of a
                    // byte stay 0 and are not copied.
                    all[depth][value][k] =
                        static_cast<std::uint8_t>((value >> (8 - b * (k + 1))) & ((1 << b) - 1));
                }
            }
        }
        return all;
    }();
    const Table& table = tables[bits == 1 ? 0 : bits == 2 ? 1 : 2];
    const std::size_t perByte = static_cast<std::size_t>(8 / bits);
    const std::size_t whole = dots.size() / perByte;
    for (std::size_t i = 0; i < whole; ++i) {
        std::memcpy(dots.data() + i * perByte, table[packed[i]].data(), perByte);
    }
    // Without this check, a row that ends on a byte boundary would read one packed byte past its
    // end.
    if (whole * perByte < dots.size()) {
        std::memcpy(dots.data() + whole * perByte, table[packed[whole]].data(),
                    dots.size() - whole * perByte);
    }
}

std::vector<int> slotsOfPlate(const Header& header, Plate plate) {
    std::vector<int> slots;
    for (std::size_t i = 0; i < header.mapping.size(); ++i) {
        // An ink of no plate gives an empty optional, which equals neither plate, so its slot is
        // left out.
        if (plateOfInk(header.mapping[i]) == plate) {
            slots.push_back(static_cast<int>(i));
        }
    }
    return slots;
}
namespace wire {

void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

void putU64(std::vector<std::uint8_t>& out, std::uint64_t value) {
    putU32(out, static_cast<std::uint32_t>(value));
    putU32(out, static_cast<std::uint32_t>(value >> 32));
}

std::uint32_t getU32(const std::uint8_t* in) {
    // Widened before shifting, since a byte would be promoted to a signed int and 24 places could
    // reach its sign bit.
    return std::uint32_t(in[0]) | std::uint32_t(in[1]) << 8 | std::uint32_t(in[2]) << 16 |
           std::uint32_t(in[3]) << 24;
}

std::uint64_t getU64(const std::uint8_t* in) {
    return std::uint64_t(getU32(in)) | std::uint64_t(getU32(in + 4)) << 32;
}

std::uint32_t crc(std::uint32_t running, std::span<const std::uint8_t> bytes) {
    // zlib takes lengths as uInt: feed large spans in pieces.
    constexpr std::size_t kStep = 1u << 30;
    // Each piece continues from the last one's result, so the split does not change the sum. An
    // empty span returns the running value untouched.
    for (std::size_t at = 0; at < bytes.size(); at += kStep) {
        const std::size_t n = std::min(kStep, bytes.size() - at);
        running =
            static_cast<std::uint32_t>(crc32(running, bytes.data() + at, static_cast<uInt>(n)));
    }
    return running;
}
}  // namespace wire

}  // namespace vesk::engine::prn
