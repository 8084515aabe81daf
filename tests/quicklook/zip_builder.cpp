// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "zip_builder.h"

#include <fcntl.h>
#include <stdexcept>
#include <system_error>
#include <unistd.h>
#include <zlib.h>

#include <QBuffer>
#include <QImage>

namespace vesk::quicklook::test {

namespace {

// Assembles ZIP archives byte by byte, with header fields that callers can override, and makes
// small PNG samples. ZipBuilder::build writes prefix and gap, local headers with their data, the
// central directory and the end records, in that order, because the directory needs the header
// offsets and the end records need the directory's position. The resulting ZipImage is a list of
// byte runs and zero runs, so long stretches of zeros cost neither memory nor disk blocks. Later
// patch and flip calls leave layout and contents as they were.
constexpr std::uint16_t saturated16 = 0xFFFF;
constexpr std::uint32_t saturated32 = 0xFFFFFFFF;

void put16(Bytes& out, std::uint64_t value) {
    out.push_back(std::uint8_t(value));
    out.push_back(std::uint8_t(value >> 8));
}

// Bits above 32 are dropped without an error: a size of 0x100000005 is written as 5 unless ZIP64
// saturation or an override replaces it first.
void put32(Bytes& out, std::uint64_t value) {
    put16(out, value & 0xFFFF);
    put16(out, (value >> 16) & 0xFFFF);
}

void put64(Bytes& out, std::uint64_t value) {
    put32(out, value & 0xFFFFFFFF);
    put32(out, value >> 32);
}

void putBigEndian32(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(std::uint8_t(value >> shift));
    }
}

void putAll(Bytes& out, const Bytes& bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// After the data, the zero tail is fed from one shared 1 MiB buffer, so a tail of many GiB needs
// no memory of its own. A tail of 2.5 MiB takes three rounds.
std::uint32_t crcOf(const Bytes& data, std::uint64_t zeroTail) {
    uLong crc = ::crc32(0, data.data(), uInt(data.size()));
    static const Bytes zeros(1 << 20);
    for (std::uint64_t left = zeroTail; left > 0;) {
        const auto chunk = std::min<std::uint64_t>(left, zeros.size());
        crc = ::crc32(crc, zeros.data(), uInt(chunk));
        left -= chunk;
    }
    return std::uint32_t(crc);
}

// The 24 is the payload length, three 8-byte values; id and length bring the block to 28 bytes.
// The size is written twice because uncompressed and compressed size are taken as equal.
Bytes zip64Block(std::uint64_t size, std::uint64_t offset) {
    Bytes block;
    put16(block, 0x0001);
    put16(block, 24);
    put64(block, size);
    put64(block, size);
    put64(block, offset);
    return block;
}

}  // namespace

Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Extends the last run if it holds bytes, so that consecutive appends form one run and patch can
// work across their borders. After zeros, a new run starts at the current size.
void ZipImage::append(Bytes bytes) {
    const auto count = bytes.size();
    if (!_runs.empty() && _runs.back().zeros == 0) {
        putAll(_runs.back().bytes, bytes);
    } else {
        _runs.push_back({_size, std::move(bytes), 0});
    }
    _size += count;
}

void ZipImage::appendZeros(std::uint64_t count) {
    // A run whose zeros field is 0 counts as a run of bytes, so an empty zero run must not be
    // stored.
    if (count == 0) {
        return;
    }
    _runs.push_back({_size, {}, count});
    _size += count;
}

void ZipImage::patch(std::uint64_t at, const Bytes& bytes) {
    for (Run& run : _runs) {
        // Zero runs are skipped, so a range that lies in a hole or crosses into one ends in the
        // exception.
        if (run.zeros == 0 && at >= run.at && at + bytes.size() <= run.at + run.bytes.size()) {
            std::copy(bytes.begin(), bytes.end(), run.bytes.begin() + std::ptrdiff_t(at - run.at));
            return;
        }
    }
    throw std::out_of_range("patch outside the written bytes");
}

void ZipImage::flip(std::uint64_t at) {
    for (Run& run : _runs) {
        if (run.zeros == 0 && at >= run.at && at < run.at + run.bytes.size()) {
            run.bytes[at - run.at] ^= 0xFF;
            return;
        }
    }
    throw std::out_of_range("flip outside the written bytes");
}

Bytes ZipImage::bytes() const {
    Bytes out;
    out.reserve(_size);
    for (const Run& run : _runs) {
        putAll(out, run.bytes);
        out.resize(out.size() + run.zeros);
    }
    return out;
}

void ZipImage::writeTo(const std::filesystem::path& path) const {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::system_error(errno, std::system_category(), path.string());
    }
    bool written = true;
    for (const Run& run : _runs) {
        if (!run.bytes.empty()) {
            // Writing at the run's own offset leaves the zero runs as gaps. A short write counts
            // as failure, and after a failure the remaining writes are skipped.
            written = written && ::pwrite(fd, run.bytes.data(), run.bytes.size(), off_t(run.at)) ==
                                     ssize_t(run.bytes.size());
        }
    }
    // Sets the full length, because zeros at the very end are covered by no write.
    written = written && ::ftruncate(fd, off_t(_size)) == 0;
    ::close(fd);
    if (!written) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// The reference points into the entries vector, so a further add may invalidate it; set the fields
// first or fetch the entry again by name.
ZipEntry& ZipBuilder::add(std::string name, Bytes data) {
    ZipEntry& added = entries.emplace_back();
    added.name = std::move(name);
    added.data = std::move(data);
    return added;
}

ZipEntry& ZipBuilder::entry(std::string_view name) {
    for (ZipEntry& candidate : entries) {
        if (candidate.name == name) {
            return candidate;
        }
    }
    throw std::out_of_range("no entry " + std::string(name));
}

ZipImage ZipBuilder::build() const {
    ZipImage image;
    image.append(prefix);
    image.appendZeros(zeroGap);

    for (const ZipEntry& entry : entries) {
        const std::uint64_t size = entry.data.size() + entry.zeroTail;
        // An override of crc also reaches the local header and contents, while localCrc changes
        // the local header alone.
        const std::uint32_t crc = entry.crc.value_or(crcOf(entry.data, entry.zeroTail));
        image.layout.localHeader.push_back(image.size());
        Bytes header;
        put32(header, entry.localSignature);
        put16(header, entry.versionNeeded);
        put16(header, entry.localFlags.value_or(entry.flags));
        put16(header, entry.localMethod.value_or(entry.method));
        put32(header, 0);
        put32(header, entry.localCrc.value_or(crc));
        put32(header, entry.zip64 ? saturated32 : size);
        put32(header, entry.zip64 ? saturated32 : size);
        put16(header, entry.name.size());
        put16(header, entry.localExtraLength.value_or(std::uint16_t(entry.localExtra.size())));
        putAll(header, bytesOf(entry.name));
        putAll(header, entry.localExtra);
        image.append(std::move(header));
        // The fixed part of a local header takes 30 bytes: with the header at 0, the name a.png
        // and no local extra, the data starts at 35.
        image.layout.data.push_back(image.size());
        image.append(entry.data);
        image.appendZeros(entry.zeroTail);
        // When a name repeats, try_emplace keeps the size and CRC of the first entry.
        image.contents.try_emplace(entry.name, size, crc);
    }

    image.layout.directoryOffset = image.size();
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const ZipEntry& entry = entries[index];
        const std::uint64_t size = entry.data.size() + entry.zeroTail;
        const std::uint64_t offset = image.layout.localHeader[index];
        // The ZIP64 block goes ahead of the caller's extra bytes, and the default extra length
        // counts both: 28 if the block stands alone.
        Bytes extra = entry.zip64 ? zip64Block(size, offset) : Bytes();
        putAll(extra, entry.extra);
        image.layout.central.push_back(image.size());
        Bytes record;
        put32(record, entry.signature);
        put16(record, entry.versionMadeBy);
        put16(record, entry.versionNeeded);
        put16(record, entry.flags);
        put16(record, entry.method);
        put32(record, 0);
        put32(record, entry.crc.value_or(crcOf(entry.data, entry.zeroTail)));
        put32(record, entry.compressedSize.value_or(entry.zip64 ? saturated32 : size));
        put32(record, entry.uncompressedSize.value_or(entry.zip64 ? saturated32 : size));
        put16(record, entry.nameLength.value_or(std::uint16_t(entry.name.size())));
        put16(record, entry.extraLength.value_or(std::uint16_t(extra.size())));
        put16(record, entry.commentLength.value_or(
                          std::uint16_t(entry.comment.size() + entry.zeroComment)));
        put16(record, 0);
        put16(record, 0);
        put32(record, entry.externalAttributes);
        put32(record, entry.localOffset.value_or(entry.zip64 ? saturated32 : offset));
        putAll(record, bytesOf(entry.name));
        putAll(record, extra);
        putAll(record, entry.comment);
        image.append(std::move(record));
        image.appendZeros(entry.zeroComment);
    }
    image.layout.directorySize = image.size() - image.layout.directoryOffset;

    const std::uint64_t count = entries.size();
    const std::uint64_t directorySize = image.layout.directorySize;
    const std::uint64_t directoryOffset = image.layout.directoryOffset;
    if (end.zip64) {
        // The locator points here by default. The record takes 56 bytes, of which its size field
        // leaves out the first 12, hence 44; the locator adds 20, so the end record starts 76
        // bytes on.
        const std::uint64_t recordOffset = image.size();
        Bytes record;
        put32(record, end.zip64Signature);
        put64(record, end.zip64RecordSize);
        put16(record, 45);
        put16(record, 45);
        put32(record, end.zip64Disk);
        put32(record, end.zip64DirectoryDisk);
        put64(record, end.zip64EntriesOnDisk.value_or(count));
        put64(record, end.zip64TotalEntries.value_or(count));
        put64(record, end.zip64DirectorySize.value_or(directorySize));
        put64(record, end.zip64DirectoryOffset.value_or(directoryOffset));
        put32(record, end.locatorSignature);
        put32(record, end.locatorDisk);
        put64(record, end.locatorRecordOffset.value_or(recordOffset));
        put32(record, end.locatorTotalDisks);
        image.append(std::move(record));
    }
    image.layout.endRecord = image.size();
    // The saturate flags have an effect only together with zip64, and an explicitly set field wins
    // over them.
    const bool saturateCount = end.zip64 && end.saturateCount;
    Bytes record;
    put32(record, end.signature);
    put16(record, end.disk);
    put16(record, end.directoryDisk);
    put16(record, end.entriesOnDisk.value_or(saturateCount ? saturated16 : count));
    put16(record, end.totalEntries.value_or(saturateCount ? saturated16 : count));
    put32(record,
          end.directorySize.value_or(end.zip64 && end.saturateSize ? saturated32 : directorySize));
    put32(record, end.directoryOffset.value_or(end.zip64 && end.saturateOffset ? saturated32
                                                                               : directoryOffset));
    put16(record, end.commentLength.value_or(std::uint16_t(end.comment.size())));
    putAll(record, end.comment);
    // The default comment length leaves these bytes out, so they lie beyond the declared end of
    // the archive.
    putAll(record, trailing);
    image.append(std::move(record));
    return image;
}

Bytes pngImage(int width, int height, std::uint32_t argb) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(argb);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(png.begin(), png.end());
}

Bytes pngHeader(std::uint32_t width, std::uint32_t height) {
    Bytes png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    putBigEndian32(png, 13);
    const auto typeAt = png.size();
    putAll(png, bytesOf("IHDR"));
    putBigEndian32(png, width);
    putBigEndian32(png, height);
    putAll(png, {8, 6, 0, 0, 0});
    // A PNG chunk's CRC covers its type and data but not its length, so it starts at offset 12 and
    // spans 4 + 13 = 17 bytes. The finished header is 33 bytes long.
    putBigEndian32(png, std::uint32_t(::crc32(0, png.data() + typeAt, uInt(png.size() - typeAt))));
    return png;
}

}  // namespace vesk::quicklook::test
