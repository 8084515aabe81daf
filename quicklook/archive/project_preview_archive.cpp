// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "quicklook/archive/project_preview_archive.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <zlib.h>

#include "quicklook/archive/file_source.h"
#include "quicklook/archive/random_access_source.h"

namespace vesk::quicklook::ProjectPreviewArchive {

namespace {

using Bytes = std::vector<std::uint8_t>;
using View = std::span<const std::uint8_t>;

// Finds one stored preview image in a ZIP archive and hands out its bytes, holding container and
// PNG to fixed limits. open() goes from the end record through the central directory to the local
// header and leaves source, offset, size and expected CRC in the reader. read() then delivers the
// bytes in order and updates the running CRC. CRC and PNG header are judged only by the call after
// the last byte, so a caller must read until it gets an empty span, as readAll() does.
constexpr std::uint64_t mebi = std::uint64_t{1024} * 1024;
constexpr std::uint64_t endRecordSize = 22;
// The end record plus the longest comment that can follow it.
constexpr std::uint64_t endSearchWindow = endRecordSize + 65535;
constexpr std::uint64_t zip64LocatorSize = 20;
constexpr std::uint64_t zip64EndRecordSize = 56;
constexpr std::uint64_t centralRecordSize = 46;
constexpr std::uint64_t localHeaderSize = 30;
constexpr std::uint64_t maxEntryCount = 4096;
constexpr std::uint64_t maxDirectorySize = 64 * mebi;
constexpr std::uint64_t maxEntrySize = 64 * mebi;
constexpr std::uint16_t maxNameLength = 512;
constexpr std::uint16_t maxExtraLength = 4096;
constexpr std::uint32_t maxImageSide = 4096;

// Signatures as u32() returns them: the file holds 50 4B 05 06, which reads little-endian as
// 0x06054B50.
constexpr std::uint32_t endRecordSignature = 0x06054B50;
constexpr std::uint32_t zip64LocatorSignature = 0x07064B50;
constexpr std::uint32_t zip64EndRecordSignature = 0x06064B50;
constexpr std::uint32_t centralRecordSignature = 0x02014B50;
constexpr std::uint32_t localHeaderSignature = 0x04034B50;
constexpr std::uint16_t zip64ExtraId = 0x0001;
// A short field with all bits set says that the real value is in the ZIP64 record or extra block.
constexpr std::uint16_t saturated16 = 0xFFFF;
constexpr std::uint32_t saturated32 = 0xFFFFFFFF;
constexpr std::uint16_t encryptedFlag = 0x0001;
constexpr std::uint16_t storedMethod = 0;
constexpr std::uint8_t unixHost = 3;
constexpr std::uint32_t symbolicLinkType = 0xA;

struct Directory {
    std::uint64_t count = 0;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// What the central record says of the wanted entry, with ZIP64 values already in place of
// saturated ones. localOffset leads to the local header, not to the data.
struct Entry {
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    std::uint64_t localOffset = 0;
};

[[noreturn]] void fail(ProjectPreviewArchiveError error) {
    throw std::system_error(error);
}

[[noreturn]] void invalidArchive() {
    fail(ProjectPreviewArchiveError::invalidArchive);
}

// A wrapped sum would look small and pass a bounds check. With a = 2^64 - 10 and b = 20, only 9
// are left before the maximum, so the archive is refused.
std::uint64_t add(std::uint64_t a, std::uint64_t b) {
    if (b > std::numeric_limits<std::uint64_t>::max() - a) {
        invalidArchive();
    }
    return a + b;
}

// Little-endian, as ZIP stores its numbers. Callers must make sure that the view holds all the
// bytes read; the same goes for the readers below.
std::uint16_t u16(View bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::uint32_t u32(View bytes, std::size_t at) {
    // Each byte is widened before the shift: it would otherwise promote to int, where 0x80 shifted
    // by 24 reaches the sign bit.
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

std::uint64_t u64(View bytes, std::size_t at) {
    return u32(bytes, at) | static_cast<std::uint64_t>(u32(bytes, at + 4)) << 32;
}

// PNG numbers are big-endian, unlike those of ZIP: 00 00 10 00 is 4096.
std::uint32_t bigEndian32(View bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) << 24 |
           static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 3]);
}

// Exactly `count` bytes at `at`, or invalidArchive. A request the file cannot satisfy is refused
// before the buffer is allocated, so a lying size field never costs memory.
Bytes readExactly(RandomAccessSource& handle, std::uint64_t at, std::uint64_t count) {
    const std::uint64_t length = handle.length();
    // The first test keeps length - at from wrapping, and comparing count with the rest avoids a
    // sum that could overflow.
    if (length < at || count > length - at) {
        invalidArchive();
    }
    Bytes bytes(static_cast<std::size_t>(count));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::size_t got = handle.readAt(at + done, std::span(bytes).subspan(done));
        // A source may deliver less than asked, so the loop goes on until the buffer is full. Zero
        // bytes means the file ended early, and going on would never finish.
        if (got == 0) {
            invalidArchive();
        }
        done += got;
    }
    return bytes;
}

// Steps over one sequence at a time, chosen by its lead byte. C3 A9 passes and advances by 2; C0
// AF reaches the last branch, since C0 and C1 could only start overlong forms. An empty view
// passes.
bool isValidUtf8(View bytes) {
    std::size_t i = 0;
    const auto continuation = [&](std::size_t at, std::uint8_t low = 0x80,
                                  std::uint8_t high = 0xBF) {
        // The index is tested first, so a sequence cut off at the end of the name fails instead of
        // reading beyond it.
        return at < bytes.size() && bytes[at] >= low && bytes[at] <= high;
    };
    while (i < bytes.size()) {
        const std::uint8_t lead = bytes[i];
        if (lead < 0x80) {
            i += 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            if (!continuation(i + 1)) {
                return false;
            }
            i += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            // E0 would be overlong below A0; ED above 9F would encode a surrogate.
            const std::uint8_t low = lead == 0xE0 ? 0xA0 : 0x80;
            const std::uint8_t high = lead == 0xED ? 0x9F : 0xBF;
            if (!continuation(i + 1, low, high) || !continuation(i + 2)) {
                return false;
            }
            i += 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            // F0 would be overlong below 90; F4 above 8F would pass U+10FFFF.
            const std::uint8_t low = lead == 0xF0 ? 0x90 : 0x80;
            const std::uint8_t high = lead == 0xF4 ? 0x8F : 0xBF;
            if (!continuation(i + 1, low, high) || !continuation(i + 2) || !continuation(i + 3)) {
                return false;
            }
            i += 4;
        } else {
            return false;
        }
    }
    return true;
}

// Scans backward over at most the last 65,557 bytes for the end record, then takes count, offset
// and size from it or from the ZIP64 record.
Directory locateDirectory(RandomAccessSource& handle, std::uint64_t archiveSize) {
    if (archiveSize < endRecordSize) {
        invalidArchive();
    }
    const std::uint64_t windowLength = std::min(archiveSize, endSearchWindow);
    const std::uint64_t windowStart = archiveSize - windowLength;
    const Bytes window = readExactly(handle, windowStart, windowLength);

    // Nearest the end first; a signature inside the comment counts only if its own comment
    // length makes it end exactly at the end of the file.
    std::optional<std::size_t> found;
    // The test decrements, so the unsigned position stops after 0 without wrapping. A window of 22
    // bytes starts at 1 and tries position 0 alone.
    for (std::size_t position = window.size() - endRecordSize + 1; position-- > 0;) {
        if (u32(window, position) == endRecordSignature &&
            position + endRecordSize + u16(window, position + 20) == window.size()) {
            found = position;
            break;
        }
    }
    if (!found) {
        invalidArchive();
    }
    const View record = View(window).subspan(*found, endRecordSize);
    // Both disk numbers must be zero and the count on this disk must equal the total, which rules
    // out archives split over several disks.
    if (u16(record, 4) != 0 || u16(record, 6) != 0 || u16(record, 8) != u16(record, 10)) {
        invalidArchive();
    }

    Directory directory{u16(record, 10), u32(record, 16), u32(record, 12)};
    if (directory.count == saturated16 || directory.size == saturated32 ||
        directory.offset == saturated32) {
        // The ZIP64 locator sits directly before the end record, so its place follows from the one
        // just found.
        const std::uint64_t recordPosition = windowStart + *found;
        if (recordPosition < zip64LocatorSize) {
            invalidArchive();
        }
        const Bytes locator =
            readExactly(handle, recordPosition - zip64LocatorSize, zip64LocatorSize);
        if (u32(locator, 0) != zip64LocatorSignature || u32(locator, 4) != 0 ||
            u32(locator, 16) != 1) {
            invalidArchive();
        }
        const Bytes zip64 = readExactly(handle, u64(locator, 8), zip64EndRecordSize);
        // The size field leaves out the record's first 12 bytes, so the 56 bytes read here
        // correspond to a value of 44; more means extra data, which is not read.
        if (u32(zip64, 0) != zip64EndRecordSignature || u64(zip64, 4) < 44 || u32(zip64, 16) != 0 ||
            u32(zip64, 20) != 0 || u64(zip64, 24) != u64(zip64, 32)) {
            invalidArchive();
        }
        // All three come from the ZIP64 record, also those the short record did not saturate.
        directory = {u64(zip64, 32), u64(zip64, 48), u64(zip64, 40)};
    }

    // An archive without entries is invalid, not merely lacking a preview. The checked sum here is
    // what lets locateEntry() add offset and size plainly.
    if (directory.count < 1 || directory.count > maxEntryCount ||
        directory.size > maxDirectorySize || add(directory.offset, directory.size) > archiveSize) {
        invalidArchive();
    }
    return directory;
}

// Overwrites only the values whose flag is set. The ZIP64 block holds just the saturated fields,
// in this fixed order, so with only the offset needed it is the first 8 bytes of the block. A
// needed value without such a block is invalidArchive.
void readZip64Extra(View extra, bool needsUncompressed, bool needsCompressed, bool needsOffset,
                    std::uint64_t& uncompressedSize, std::uint64_t& compressedSize,
                    std::uint64_t& localOffset) {
    if (!needsUncompressed && !needsCompressed && !needsOffset) {
        return;
    }
    std::size_t block = 0;
    // block never passes the end, since blockEnd is checked before it is taken over, so the
    // subtraction cannot wrap.
    while (extra.size() - block >= 4) {
        const std::size_t blockEnd = block + 4 + u16(extra, block + 2);
        if (blockEnd > extra.size()) {
            invalidArchive();
        }
        if (u16(extra, block) != zip64ExtraId) {
            block = blockEnd;
            continue;
        }
        std::size_t field = block + 4;
        const auto take = [&](bool needed, std::uint64_t& value) {
            if (!needed) {
                return;
            }
            if (blockEnd - field < 8) {
                invalidArchive();
            }
            value = u64(extra, field);
            field += 8;
        };
        take(needsUncompressed, uncompressedSize);
        take(needsCompressed, compressedSize);
        take(needsOffset, localOffset);
        return;
    }
    invalidArchive();
}

// Compares names byte for byte and returns the match only after the whole directory has held up.
// No match is missingPreview, which lets callers tell an archive without the image from a broken
// one.
Entry locateEntry(RandomAccessSource& handle, const Directory& directory, std::string_view name) {
    const View wanted(reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
    const std::uint64_t directoryEnd = directory.offset + directory.size;
    std::uint64_t position = directory.offset;
    std::optional<Entry> entry;

    // Every record is walked and checked, also after the wanted one: a directory that is
    // broken further on is not trusted for its early records either.
    for (std::uint64_t index = 0; index < directory.count; ++index) {
        const Bytes fixed = readExactly(handle, position, centralRecordSize);
        if (u32(fixed, 0) != centralRecordSignature) {
            invalidArchive();
        }
        const std::uint16_t nameLength = u16(fixed, 28);
        const std::uint16_t extraLength = u16(fixed, 30);
        const std::uint16_t commentLength = u16(fixed, 32);
        if (nameLength < 1 || nameLength > maxNameLength || extraLength > maxExtraLength) {
            invalidArchive();
        }
        const std::uint64_t variableLength =
            std::uint64_t{nameLength} + extraLength + commentLength;
        const std::uint64_t recordEnd = add(add(position, centralRecordSize), variableLength);
        // Checked before the variable part is read, which the limits above keep to 512 + 4096 +
        // 65,535 = 70,143 bytes.
        if (recordEnd > directoryEnd) {
            invalidArchive();
        }
        const Bytes variable = readExactly(handle, position + centralRecordSize, variableLength);
        const View recordName = View(variable).first(nameLength);
        if (!isValidUtf8(recordName)) {
            invalidArchive();
        }
        // Advanced before the name test, so that skipping a record still moves on to the next.
        position = recordEnd;
        if (!std::ranges::equal(recordName, wanted)) {
            continue;
        }
        // With two entries of the same name it would be open which one is the preview.
        if (entry) {
            invalidArchive();
        }

        std::uint64_t compressedSize = u32(fixed, 20);
        std::uint64_t uncompressedSize = u32(fixed, 24);
        std::uint64_t localOffset = u32(fixed, 42);
        // The flags are passed by value, so they are settled before the call overwrites the
        // numbers they come from.
        readZip64Extra(View(variable).subspan(nameLength, extraLength),
                       uncompressedSize == saturated32, compressedSize == saturated32,
                       localOffset == saturated32, uncompressedSize, compressedSize, localOffset);
        const std::uint8_t hostSystem = fixed[5];
        // Only a Unix host puts a file mode into the upper 16 bits of the attributes. A link with
        // mode 0120777 is 0xA1FF there, and its top four bits give 0xA.
        if (hostSystem == unixHost && u32(fixed, 38) >> 28 == symbolicLinkType) {
            invalidArchive();
        }
        entry = Entry{u16(fixed, 8),  u16(fixed, 10),   u32(fixed, 16),
                      compressedSize, uncompressedSize, localOffset};
    }

    if (!entry) {
        fail(ProjectPreviewArchiveError::missingPreview);
    }
    // The walk must end exactly where the directory does, so count and size have to agree. Stored
    // data is not compressed: both sizes must match, and read() can pass on the file's bytes as
    // they are.
    if (position != directoryEnd || (entry->flags & encryptedFlag) != 0 ||
        entry->method != storedMethod || entry->compressedSize != entry->uncompressedSize ||
        entry->uncompressedSize < 1 || entry->uncompressedSize > maxEntrySize) {
        invalidArchive();
    }
    return *entry;
}

// The PNG signature and an IHDR of 1 to 4096 pixels a side: what the first 33 bytes tell.
bool hasBoundedHeader(View bytes) {
    static constexpr std::uint8_t signature[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    static constexpr std::uint8_t ihdrHeader[] = {0x00, 0x00, 0x00, 0x0D, 'I', 'H', 'D', 'R'};
    // 33 bytes are the signature (8), the length and type of IHDR (8), its data (13) and its CRC
    // (4). Width is at 16, height at 20.
    if (bytes.size() < 33 || !std::ranges::equal(bytes.first(8), signature) ||
        !std::ranges::equal(bytes.subspan(8, 8), ihdrHeader)) {
        return false;
    }
    const auto withinBounds = [](std::uint32_t side) { return side >= 1 && side <= maxImageSide; };
    return withinBounds(bigEndian32(bytes, 16)) && withinBounds(bigEndian32(bytes, 20));
}

// Every chunk up to IEND holds the length it declares and its CRC within the bytes there are:
// a decoder allocates what a chunk declares before it finds the bytes missing.
bool chunksFit(View png) {
    // Starts behind the PNG signature. Callers run hasBoundedHeader() first, so there are at least
    // 33 bytes and the subtraction below cannot wrap.
    std::size_t at = 8;
    while (png.size() - at >= 8) {
        // Length, type and CRC add 12 bytes. In 32 bits a declared 0xFFFFFFFF would wrap to 11 and
        // seem to fit.
        const std::uint64_t chunk = std::uint64_t{bigEndian32(png, at)} + 12;
        if (chunk > png.size() - at) {
            return false;
        }
        const bool end = std::ranges::equal(png.subspan(at + 4, 4), std::string_view("IEND"));
        at += static_cast<std::size_t>(chunk);
        if (end) {
            break;
        }
    }
    return true;
}

// Both constructors call this before they touch the archive, so another name costs no reading.
void checkName(std::string_view named) {
    if (named != thumbnailName && named != previewName) {
        invalidArchive();
    }
}

// Once the buffer is full the remaining span is empty, and that call makes read() do its final
// checks. Its empty answer is the only way out besides an exception.
Bytes readAll(PreviewReader& reader) {
    Bytes data(static_cast<std::size_t>(reader.size()));
    std::size_t done = 0;
    for (;;) {
        const auto piece = reader.read(std::span(data).subspan(done));
        if (piece.empty()) {
            // Handed whole to a decoder, which needs more than the header to be bounded.
            if (!chunksFit(data)) {
                fail(ProjectPreviewArchiveError::invalidPreview);
            }
            return data;
        }
        done += piece.size();
    }
}

}  // namespace

PreviewReader::PreviewReader(const std::filesystem::path& at, std::string_view named) {
    checkName(named);
    // The reader owns this source, because open() keeps only a pointer to it.
    _file = std::make_unique<FileSource>(at);
    // The size the file system reports for the path; reads are still bounded by the length of
    // the open file, so the two disagreeing (a replaced file) fails safely.
    struct stat status {};
    if (::stat(at.c_str(), &status) != 0) {
        throw std::system_error(errno, std::system_category());
    }
    if (status.st_size < 0) {
        invalidArchive();
    }
    open(*_file, static_cast<std::uint64_t>(status.st_size), named);
}

// The source is borrowed and must outlive the reader. archiveSize decides where the end record is
// sought; reads are still held to the source's own length.
PreviewReader::PreviewReader(RandomAccessSource& source, std::uint64_t archiveSize,
                             std::string_view named) {
    checkName(named);
    open(source, archiveSize, named);
}

PreviewReader::~PreviewReader() = default;

void PreviewReader::open(RandomAccessSource& source, std::uint64_t archiveSize,
                         std::string_view named) {
    const Directory directory = locateDirectory(source, archiveSize);
    const Entry entry = locateEntry(source, directory, named);
    if (archiveSize < entry.localOffset) {
        invalidArchive();
    }
    const Bytes local = readExactly(source, entry.localOffset, localHeaderSize);
    if (u32(local, 0) != localHeaderSignature || u16(local, 8) != storedMethod ||
        (u16(local, 6) & encryptedFlag) != 0) {
        invalidArchive();
    }
    // Only the local name and extra lengths are used: the local copies of CRC and sizes may be
    // zero when the writer streamed, and the central record is what was checked.
    const std::uint64_t dataStart = add(add(entry.localOffset, localHeaderSize),
                                        std::uint64_t{u16(local, 26)} + u16(local, 28));
    // As readExactly does: an entry the open file cannot hold is refused before it is read.
    const std::uint64_t length = source.length();
    // The data must fit both the given size and the open file. length < dataStart is tested before
    // the subtraction that it keeps from wrapping.
    if (add(dataStart, entry.compressedSize) > archiveSize || length < dataStart ||
        entry.uncompressedSize > length - dataStart) {
        invalidArchive();
    }
    _source = &source;
    _offset = dataStart;
    _size = entry.uncompressedSize;
    _expectedCrc = entry.crc;
}

// Returns the filled front of buffer, which may be shorter than asked. Bytes handed out earlier
// count as verified only once the empty span has come. An empty buffer before the end throws
// invalidArchive, as it allows no progress.
std::span<const std::uint8_t> PreviewReader::read(std::span<std::uint8_t> buffer) {
    if (_done == _size) {
        if (!_checked) {
            // The CRC comes first, so damaged bytes are reported as a broken archive and not as a
            // bad image. _checked is set after both tests, so a failed reader throws again on the
            // next call.
            if (_crc != _expectedCrc) {
                invalidArchive();
            }
            // Only the part of _head that was filled is judged: an entry of 20 bytes gives at most
            // 20, too few for a header.
            if (!hasBoundedHeader(View(_head).first(std::min<std::size_t>(_head.size(), _size)))) {
                fail(ProjectPreviewArchiveError::invalidPreview);
            }
            _checked = true;
        }
        return {};
    }
    const auto wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), _size - _done));
    const std::size_t got =
        wanted == 0 ? 0 : _source->readAt(_offset + _done, buffer.first(wanted));
    if (got == 0) {
        invalidArchive();
    }
    const auto piece = buffer.first(got);
    _crc = static_cast<std::uint32_t>(::crc32_z(_crc, piece.data(), piece.size()));
    // The caller may reuse its buffer, so the leading bytes are copied for the final check. They
    // may come in pieces: with 10 done, the next 8 go to positions 10 to 17, as far as _head
    // reaches.
    if (_done < _head.size()) {
        std::copy_n(piece.begin(), std::min<std::uint64_t>(got, _head.size() - _done),
                    _head.begin() + static_cast<std::ptrdiff_t>(_done));
    }
    _done += got;
    return piece;
}

std::vector<std::uint8_t> readPreview(const std::filesystem::path& at, std::string_view named) {
    PreviewReader reader(at, named);
    return readAll(reader);
}

std::vector<std::uint8_t> readPreview(RandomAccessSource& source, std::uint64_t archiveSize,
                                      std::string_view named) {
    PreviewReader reader(source, archiveSize, named);
    return readAll(reader);
}

// The order matters: chunksFit() relies on the minimum length that the header check establishes.
bool isBoundedPNG(std::span<const std::uint8_t> bytes) {
    return hasBoundedHeader(bytes) && chunksFit(bytes);
}

}  // namespace vesk::quicklook::ProjectPreviewArchive
