// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "quicklook/image/png_structure.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <zlib.h>

namespace vesk::quicklook {

namespace {

// Judges a PNG's chunk layout as its bytes arrive and learns the image size without inflating
// anything. It is a state machine: the signature, then header, body and CRC for each chunk, until
// it reaches accepted or refused, where it stays. add() moves the bytes, with fill() gathering
// fixed-size fields across piece borders; startChunk() prepares the state for a chunk, and
// endChunk() judges it by what earlier chunks left behind. wellFormedPngSize feeds the same
// machine in one call.
constexpr std::uint32_t maxSide = 4096;
constexpr std::uint32_t maxChunkLength = 0x7FFFFFFF;
constexpr std::array<std::uint8_t, 8> signature = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

std::uint32_t bigEndian32(const std::uint8_t* at) {
    // Each byte is widened before its shift: promoted to a plain int, a first byte of 0x80 or more
    // would be shifted into the sign bit.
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
    // For example 0x78 0x9C passes: the method is 8, the window code 7, the dictionary bit is
    // clear, and 120 * 256 + 156 = 30876 = 31 * 996.
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (flg & 0x20) == 0 && (cmf * 256 + flg) % 31 == 0;
}

}  // namespace

std::optional<PixelSize> wellFormedPngSize(std::span<const std::uint8_t> bytes) {
    PngStructureCheck check;
    check.add(bytes);
    return check.result();
}

std::optional<PixelSize> PngStructureCheck::result() const {
    // `_size` is set as soon as IHDR is accepted, so the step decides whether it may be given out.
    return _step == Step::accepted ? _size : std::nullopt;
}

bool PngStructureCheck::fill(std::span<const std::uint8_t>& piece, std::size_t size) {
    // `_filled` outlives the call: if 3 bytes of an 8-byte header end one piece, the next call
    // takes 5 more. Callers must ask for the same `size` until the field is full, which holds
    // because the step changes only then.
    const std::size_t taken = std::min(size - _filled, piece.size());
    std::copy_n(piece.begin(), taken, _field.begin() + long(_filled));
    piece = piece.subspan(taken);
    _filled += taken;
    if (_filled < size) {
        return false;
    }
    _filled = 0;
    return true;
}

void PngStructureCheck::add(std::span<const std::uint8_t> piece) {
    while (!piece.empty()) {
        switch (_step) {
            case Step::signature:
                if (fill(piece, signature.size())) {
                    _step = _field == signature ? Step::header : Step::refused;
                }
                break;
            case Step::header:
                if (fill(piece, 8)) {
                    startChunk();
                }
                break;
            case Step::body: {
                const std::size_t taken = std::min<std::size_t>(_remaining, piece.size());
                const std::size_t offset = _length - _remaining;
                // Only the first 13 body bytes are kept, wherever the pieces break. With a 20-byte
                // body in two pieces of 10, the second starts at offset 10 and adds 3.
                if (offset < _start.size()) {
                    std::copy_n(piece.begin(), std::min(taken, _start.size() - offset),
                                _start.begin() + long(offset));
                }
                if (!isType(_type.data(), "IDAT")) {
                    _crc = std::uint32_t(::crc32_z(_crc, piece.data(), taken));
                }
                piece = piece.subspan(taken);
                _remaining -= std::uint32_t(taken);
                if (_remaining == 0) {
                    _step = Step::crc;
                }
                break;
            }
            case Step::crc:
                if (fill(piece, 4)) {
                    endChunk();
                }
                break;
            case Step::accepted:  // what follows IEND is no part of the image
            case Step::refused:
                return;
        }
    }
}

void PngStructureCheck::startChunk() {
    _length = bigEndian32(_field.data());
    std::copy_n(_field.begin() + 4, 4, _type.begin());
    // A bad length or type is refused here, before any of the claimed body is consumed.
    if (_length > maxChunkLength || !std::all_of(_type.begin(), _type.end(), [](std::uint8_t c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        })) {
        _step = Step::refused;
        return;
    }
    _remaining = _length;
    // A chunk's CRC covers its type and body but not its length, so it starts from the type and
    // add() continues it.
    _crc = std::uint32_t(::crc32_z(0, _type.data(), _type.size()));
    _start.fill(0);
    _step = _length == 0 ? Step::crc : Step::body;
}

void PngStructureCheck::endChunk() {
    const std::uint8_t* type = _type.data();
    const std::uint8_t* body = _start.data();
    const std::uint32_t length = _length;
    const bool imageData = isType(type, "IDAT");
    // Refusal is the default: each early return below keeps it, except the one for a sound IEND.
    // Only a chunk that reaches the end of the function lets reading go on.
    _step = Step::refused;
    if (!imageData && _crc != bigEndian32(_field.data())) {
        return;
    }
    if (!_size) {
        // IHDR first, whole and sound.
        if (!isType(type, "IHDR") || length != 13) {
            return;
        }
        const PixelSize header{bigEndian32(body), bigEndian32(body + 4)};
        _colourType = body[9];
        // Bytes 10 and 11 are the compression and filter methods, for which PNG defines only 0;
        // byte 12 is the interlace method, 0 or 1.
        if (header.width < 1 || header.width > maxSide || header.height < 1 ||
            header.height > maxSide || !validBitDepth(_colourType, body[8]) || body[10] != 0 ||
            body[11] != 0 || body[12] > 1) {
            return;
        }
        _size = header;
    } else if (imageData) {
        // Refuses image data that resumes after another chunk, or that comes before the palette it
        // needs. The zlib header is tested only in the first IDAT and must lie wholly inside it;
        // later ones continue the stream.
        if (_data == Data::after || (_colourType == 3 && !_palette) ||
            (_data == Data::before && (length < 2 || !zlibHeader(body)))) {
            return;
        }
        _data = Data::inside;
    } else {
        // Any other chunk closes the run of IDATs. This comes before the IEND test, so an IEND
        // right after image data finds `after`, while a file with no IDAT is still at `before` and
        // is refused.
        if (_data == Data::inside) {
            _data = Data::after;
        }
        if (isType(type, "IEND")) {
            if (_data == Data::after && length == 0) {
                _step = Step::accepted;
            }
            return;
        }
        if (isType(type, "PLTE")) {
            // A palette entry is three bytes, so a full palette of 256 takes 768.
            if (_palette || _data != Data::before || length == 0 || length % 3 != 0 ||
                length / 3 > 256) {
                return;
            }
            _palette = true;
        } else if (isType(type, "IHDR") || (type[0] & 0x20) == 0) {
            // Bit 0x20 makes the first letter lower case, which marks a chunk as optional: 't'
            // (0x74) has it, 'I' (0x49) does not.
            return;  // a second IHDR, or a critical chunk no decoder knows
        }
    }
    _step = Step::header;
}

}  // namespace vesk::quicklook
