// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vesk::quicklook::test {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(std::string_view text);

// One entry of an archive. Every raw field can be set; fields left unset get what a sound
// writer puts there.
struct ZipEntry {
    std::string name;
    Bytes data;
    // Zero bytes stored after `data`: holes in a file, so large entries cost no disk.
    std::uint64_t zeroTail = 0;
    // Saturates the record's 32-bit sizes and offset and gives them in a ZIP64 extra block.
    bool zip64 = false;

    // Central directory record.
    std::uint32_t signature = 0x02014B50;
    std::uint16_t versionMadeBy = 0x0314;  // Unix, 2.0
    std::uint16_t versionNeeded = 20;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::optional<std::uint32_t> crc;
    std::optional<std::uint32_t> compressedSize;
    std::optional<std::uint32_t> uncompressedSize;
    std::optional<std::uint16_t> nameLength;
    std::optional<std::uint16_t> extraLength;
    std::optional<std::uint16_t> commentLength;
    std::uint32_t externalAttributes = 0100644u << 16;  // a regular file
    std::optional<std::uint32_t> localOffset;
    Bytes extra;  // after the ZIP64 block, if any
    Bytes comment;
    std::uint32_t zeroComment = 0;  // zero bytes after `comment`, holes in a file

    // Local file header.
    std::uint32_t localSignature = 0x04034B50;
    std::optional<std::uint16_t> localFlags;
    std::optional<std::uint16_t> localMethod;
    std::optional<std::uint32_t> localCrc;
    std::optional<std::uint16_t> localExtraLength;
    Bytes localExtra;
};

// The end of the archive: the end record and, with `zip64`, the ZIP64 record and locator.
struct ZipEnd {
    bool zip64 = false;
    bool saturateCount = true;  // which short fields a ZIP64 end saturates
    bool saturateSize = true;
    bool saturateOffset = true;

    std::uint32_t signature = 0x06054B50;
    std::uint16_t disk = 0;
    std::uint16_t directoryDisk = 0;
    std::optional<std::uint16_t> entriesOnDisk;
    std::optional<std::uint16_t> totalEntries;
    std::optional<std::uint32_t> directorySize;
    std::optional<std::uint32_t> directoryOffset;
    std::optional<std::uint16_t> commentLength;
    Bytes comment;

    std::uint32_t zip64Signature = 0x06064B50;
    std::uint64_t zip64RecordSize = 44;
    std::uint32_t zip64Disk = 0;
    std::uint32_t zip64DirectoryDisk = 0;
    std::optional<std::uint64_t> zip64EntriesOnDisk;
    std::optional<std::uint64_t> zip64TotalEntries;
    std::optional<std::uint64_t> zip64DirectorySize;
    std::optional<std::uint64_t> zip64DirectoryOffset;

    std::uint32_t locatorSignature = 0x07064B50;
    std::uint32_t locatorDisk = 0;
    std::optional<std::uint64_t> locatorRecordOffset;
    std::uint32_t locatorTotalDisks = 1;
};

// Where the builder put things, for patches after the build.
struct ZipLayout {
    std::vector<std::uint64_t> localHeader;
    std::vector<std::uint64_t> data;
    std::vector<std::uint64_t> central;
    std::uint64_t directoryOffset = 0;
    std::uint64_t directorySize = 0;
    std::uint64_t endRecord = 0;
};

// A built archive: runs of bytes and of zeros. Written to disk, the zeros are holes.
class ZipImage {
public:
    ZipImage() = default;
    explicit ZipImage(Bytes bytes) { append(std::move(bytes)); }

    void append(Bytes bytes);
    void appendZeros(std::uint64_t count);
    std::uint64_t size() const { return _size; }
    // Changes bytes already written; they must lie in one run of bytes.
    void patch(std::uint64_t at, const Bytes& bytes);
    void flip(std::uint64_t at);

    Bytes bytes() const;
    void writeTo(const std::filesystem::path& path) const;

    ZipLayout layout;
    // What a sound read returns for each name: size and CRC-32 of the stored content.
    std::map<std::string, std::pair<std::uint64_t, std::uint32_t>> contents;

private:
    struct Run {
        std::uint64_t at;
        Bytes bytes;
        std::uint64_t zeros;
    };
    std::vector<Run> _runs;
    std::uint64_t _size = 0;
};

struct ZipBuilder {
    Bytes prefix;
    std::uint64_t zeroGap = 0;  // holes before the first entry, to push offsets past 4 GiB
    std::vector<ZipEntry> entries;
    ZipEnd end;
    Bytes trailing;  // after the end record's comment

    ZipEntry& add(std::string name, Bytes data);
    ZipEntry& entry(std::string_view name);
    ZipImage build() const;
};

// A tiny valid PNG of the given size, encoded by Qt.
Bytes pngImage(int width, int height, std::uint32_t argb = 0xFF3366CC);
// Only what the bound check reads: signature and an IHDR chunk (with its CRC) of that size.
Bytes pngHeader(std::uint32_t width, std::uint32_t height);

}  // namespace vesk::quicklook::test
