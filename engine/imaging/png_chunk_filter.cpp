// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "imaging/png_chunk_filter.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <string>
#include <vector>
#include <zlib.h>

#include "base/engine_error.h"

namespace vesk::engine {

namespace {

// Takes PNG data apart at chunk level without decoding pixels: drops the chunks of one type, lists
// the types, or finds damage. The two functions on bytes in memory share chunksOf, which accepts a
// PNG as a whole or not at all, so they work on bounds already checked. The check of a file on
// disk does its own walk, because it streams the data and compares checksums, which chunksOf does
// not look at. That walk does not report a missing IEND or bytes after it, while chunksOf refuses
// both.
constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct Chunk {
    std::size_t offset;  // of the length field
    std::size_t size;    // length + type + data + CRC
    std::string type;
};

// Walks the chunks; nullopt when the structure does not hold together up to IEND.
std::optional<std::vector<Chunk>> chunksOf(std::span<const std::uint8_t> png) {
    if (png.size() < kSignature.size() ||
        !std::equal(kSignature.begin(), kSignature.end(), png.begin())) {
        return std::nullopt;
    }
    std::vector<Chunk> chunks;
    std::size_t at = kSignature.size();
    // Twelve bytes are the least a chunk takes: 4 of length, 4 of type and 4 of CRC. The condition
    // also keeps the subtraction below from wrapping.
    while (at + 12 <= png.size()) {
        const std::uint64_t length = (std::uint64_t{png[at]} << 24) |
                                     (std::uint64_t{png[at + 1]} << 16) |
                                     (std::uint64_t{png[at + 2]} << 8) | std::uint64_t{png[at + 3]};
        if (length > png.size() - at - 12) {
            return std::nullopt;
        }
        // An IHDR at offset 8 with 13 bytes of data gets size 25, so the next chunk starts at 33.
        Chunk chunk{at, static_cast<std::size_t>(length) + 12,
                    std::string(reinterpret_cast<const char*>(png.data() + at + 4), 4)};
        at += chunk.size;
        const bool end = chunk.type == "IEND";
        chunks.push_back(std::move(chunk));
        if (end) {
            return at == png.size() ? std::optional(std::move(chunks)) : std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::uint8_t> withoutPngChunk(std::span<const std::uint8_t> png,
                                          std::string_view type) {
    const auto chunks = chunksOf(png);
    if (!chunks) {
        throw EngineError("The encoder produced a malformed PNG image.");
    }
    // The walk starts past the signature, so no chunk covers it and it is copied by itself.
    std::vector<std::uint8_t> out(png.begin(), png.begin() + kSignature.size());
    out.reserve(png.size());
    for (const Chunk& chunk : *chunks) {
        if (chunk.type != type) {
            out.insert(out.end(), png.begin() + static_cast<std::ptrdiff_t>(chunk.offset),
                       png.begin() + static_cast<std::ptrdiff_t>(chunk.offset + chunk.size));
        }
    }
    return out;
}

std::string pngChecksumProblem(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    // The stream is opened at its end, so the position is the size; a file that did not open gives
    // -1.
    const std::streamoff size = in.tellg();
    std::array<char, 8> head{};
    if (size < 0 || !in.seekg(0) || !in.read(head.data(), head.size()) ||
        !std::equal(kSignature.begin(), kSignature.end(), head.begin(),
                    [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); })) {
        return {};
    }
    const auto bigEndian = [](const char* bytes) {
        return std::uint32_t{static_cast<std::uint8_t>(bytes[0])} << 24 |
               std::uint32_t{static_cast<std::uint8_t>(bytes[1])} << 16 |
               std::uint32_t{static_cast<std::uint8_t>(bytes[2])} << 8 |
               std::uint32_t{static_cast<std::uint8_t>(bytes[3])};
    };
    // A damaged type may hold any bytes, so it is named in the message only when it is all ASCII
    // letters.
    const auto its = [](const std::string& type) {
        const bool named = std::all_of(type.begin(), type.end(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        });
        return named ? "its " + type + " chunk" : std::string("one of its chunks");
    };
    std::vector<char> piece(1 << 16);
    // `at` is the offset of the current chunk: the body adds the data length and the loop step the
    // other 12 bytes, so 13 bytes of data take it from 8 to 21 to 33.
    for (std::streamoff at = 8; in.read(head.data(), head.size()); at += 12) {
        const std::uint32_t length = bigEndian(head.data());
        const std::string type(head.data() + 4, 4);
        // A decoder allocates what a chunk declares before it reads it.
        if (std::streamoff{length} + 12 > size - at) {
            return its(type) + " runs past the end of the file";
        }
        at += length;
        // The CRC covers type and data but not the length, so it starts with the four type bytes
        // and is carried on piece by piece.
        uLong crc = ::crc32(0, reinterpret_cast<const Bytef*>(head.data() + 4), 4);
        // 150000 bytes of data go in pieces of 65536, 65536 and 18928; an empty chunk skips the
        // loop.
        for (std::uint32_t left = length; left > 0;) {
            const auto take =
                static_cast<std::streamsize>(std::min<std::size_t>(left, piece.size()));
            if (!in.read(piece.data(), take)) {
                return {};  // the file changed under us: the decoder says so
            }
            crc =
                ::crc32(crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(take));
            left -= static_cast<std::uint32_t>(take);
        }
        std::array<char, 4> stored{};
        if (!in.read(stored.data(), stored.size())) {
            return {};
        }
        // Decoders pass over an ancillary chunk (lower-case first letter) that fails its
        // checksum; only a critical one makes the picture damaged.
        const bool critical = (type[0] & 0x20) == 0;
        // 'I' (0x49) lacks the 0x20 bit and counts as critical; 't' (0x74) has it and does not.
        if (critical && bigEndian(stored.data()) != static_cast<std::uint32_t>(crc)) {
            return "the checksum of " + its(type) + " does not match";
        }
        if (type == "IEND") {
            break;
        }
    }
    return {};
}

std::vector<std::string> pngChunkTypes(std::span<const std::uint8_t> png) {
    std::vector<std::string> types;
    if (const auto chunks = chunksOf(png)) {
        for (const Chunk& chunk : *chunks) {
            types.push_back(chunk.type);
        }
    }
    return types;
}

}  // namespace vesk::engine
