// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "quicklook/image/png_structure.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <zlib.h>

namespace vesk::quicklook {

namespace {

constexpr std::uint32_t maxSide = 4096;
constexpr std::uint32_t maxChunkLength = 0x7FFFFFFF;
constexpr std::array<std::uint8_t, 8> signature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

std::uint32_t bigEndian32(const std::uint8_t* at) {
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 |
           std::uint32_t(at[3]);
}

bool isType(const std::uint8_t* type, const char* name) {
    return std::memcmp(type, name, 4) == 0;
}

bool validBitDepth(std::uint8_t colourType, std::uint8_t depth) {
    switch (colourType) {
        case 0:  // grey
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3:  // palette
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:  // RGB
        case 4:  // grey and alpha
        case 6:  // RGBA
            return depth == 8 || depth == 16;
        default:
            return false;
    }
}

// CMF and FLG of a zlib stream as PNG allows it: deflate, a window of at most 32 KiB, no preset
// dictionary, the check bits right.
bool zlibHeader(const std::uint8_t* at) {
    const unsigned cmf = at[0];
    const unsigned flg = at[1];
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (flg & 0x20) == 0 && (cmf * 256 + flg) % 31 == 0;
}

}  // namespace

std::optional<PixelSize> wellFormedPngSize(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < signature.size() ||
        !std::equal(signature.begin(), signature.end(), bytes.begin())) {
        return std::nullopt;
    }
    std::optional<PixelSize> size;
    std::uint8_t colourType = 0;
    bool palette = false;
    enum class Data { before, inside, after } data = Data::before;
    std::size_t at = signature.size();
    while (bytes.size() - at >= 12) {
        const std::uint8_t* chunk = bytes.data() + at;
        const std::uint32_t length = bigEndian32(chunk);
        const std::uint8_t* type = chunk + 4;
        const std::uint8_t* body = chunk + 8;
        if (length > maxChunkLength || bytes.size() - at - 12 < length ||
            !std::all_of(type, type + 4, [](std::uint8_t c) {
                return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
            })) {
            return std::nullopt;
        }
        const bool imageData = isType(type, "IDAT");
        if (!imageData && ::crc32_z(0, type, length + 4) != bigEndian32(body + length)) {
            return std::nullopt;
        }
        if (!size) {
            // IHDR first, whole and sound.
            if (!isType(type, "IHDR") || length != 13) {
                return std::nullopt;
            }
            const PixelSize header{bigEndian32(body), bigEndian32(body + 4)};
            colourType = body[9];
            if (header.width < 1 || header.width > maxSide || header.height < 1 ||
                header.height > maxSide || !validBitDepth(colourType, body[8]) || body[10] != 0 ||
                body[11] != 0 || body[12] > 1) {
                return std::nullopt;
            }
            size = header;
        } else if (imageData) {
            if (data == Data::after || (colourType == 3 && !palette) ||
                (data == Data::before && (length < 2 || !zlibHeader(body)))) {
                return std::nullopt;
            }
            data = Data::inside;
        } else {
            if (data == Data::inside) {
                data = Data::after;
            }
            if (isType(type, "IEND")) {
                return data == Data::after && length == 0 ? size : std::nullopt;
            }
            if (isType(type, "PLTE")) {
                if (palette || data != Data::before || length == 0 || length % 3 != 0 ||
                    length / 3 > 256) {
                    return std::nullopt;
                }
                palette = true;
            } else if (isType(type, "IHDR") || (type[0] & 0x20) == 0) {
                return std::nullopt;  // a second IHDR, or a critical chunk no decoder knows
            }
        }
        at += 12 + std::size_t(length);
    }
    return std::nullopt;  // ended before IEND
}

}  // namespace vesk::quicklook
