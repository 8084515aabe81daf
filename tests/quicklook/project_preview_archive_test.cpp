// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "quicklook/archive/project_preview_archive.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <QTemporaryDir>

#include "quicklook/archive/memory_source.h"
#include "zip_builder.h"

namespace {

using namespace vesk::quicklook;
using namespace vesk::quicklook::test;
namespace Archive = ProjectPreviewArchive;

// Builds project archives, sound ones and ones with a single field bent, and checks what reading a
// preview from them gives. A case holds a recipe that makes its ZIP image when run; the image is
// written to a file, read back, and where small enough read from memory too, with the result
// reduced to a word such as "read" or "invalidArchive". Further tests cover paths that are no
// regular file and an archive written by libzip. Many cases count on the fixed entry order of
// soundProject.
constexpr std::uint64_t mebi = std::uint64_t{1024} * 1024;

// Takes the length as zlib's uInt, which is enough for the previews here, 64 MiB at most.
std::uint32_t zlibCrc(std::span<const std::uint8_t> bytes) {
    return std::uint32_t(::crc32(0, bytes.data(), uInt(bytes.size())));
}

// "read" when the bytes are exactly the stored entry, else the failure's kind.
std::string outcome(const std::function<std::vector<std::uint8_t>()>& read, const ZipImage& image,
                    std::string_view name) {
    // Exceptions other than system_error are left to escape, so an unexpected kind fails the test
    // instead of turning into a word.
    try {
        const auto bytes = read();
        // The image keeps a size and a CRC for an entry, not its bytes, so being equal is judged
        // by those two.
        const auto stored = image.contents.at(std::string(name));
        return bytes.size() == stored.first && zlibCrc(bytes) == stored.second ? "read"
                                                                               : "wrong bytes";
    } catch (const std::system_error& error) {
        // Failures from the operating system carry another category. Their numbers must not be
        // read as archive errors, where the same value would mean something else.
        if (error.code().category() != projectPreviewArchiveCategory()) {
            return std::string("system error: ") + error.what();
        }
        switch (ProjectPreviewArchiveError(error.code().value())) {
            case ProjectPreviewArchiveError::invalidArchive:
                return "invalidArchive";
            case ProjectPreviewArchiveError::missingPreview:
                return "missingPreview";
            case ProjectPreviewArchiveError::invalidPreview:
                return "invalidPreview";
        }
        // Reached when the code holds a number outside the enumeration.
        return "unknown kind";
    }
}

// What the engine writes: settings, artwork, then the two previews.
ZipBuilder soundProject() {
    // The order is relied on below: entries[0] is the settings file, 1 the artwork, 2 the
    // thumbnail and 3 the preview, and the layout is indexed the same way.
    ZipBuilder project;
    project.add("project.toml", bytesOf("[project]\nname = \"Poster\"\n"));
    project.add("pages/1/artwork.png", pngImage(8, 8, 0xFFFF0000));
    project.add("preview/thumbnail.png", pngImage(16, 8));
    project.add("preview/preview.png", pngImage(32, 16));
    return project;
}

using Make = std::function<ZipImage()>;

// Two places to interfere: change acts on the builder, before offsets and sizes are laid out, and
// patch acts on the finished image, where nothing is worked out again. Both are captured by copy,
// since the recipe runs long after this call returns.
Make project(std::function<void(ZipBuilder&)> change, std::function<void(ZipImage&)> patch = {}) {
    return [=] {
        // A new project on each run, so a recipe can be used again without piling up its changes.
        ZipBuilder builder = soundProject();
        change(builder);
        ZipImage image = builder.build();
        if (patch) {
            patch(image);
        }
        return image;
    };
}

// For faults that need real offsets from the layout, which exist only once the image is built.
Make patched(std::function<void(ZipImage&)> patch) {
    return project([](ZipBuilder&) {}, std::move(patch));
}

ZipEntry& thumbnail(ZipBuilder& builder) {
    // A reference into the builder, so assignments through it change the project.
    return builder.entry(Archive::thumbnailName);
}

// Low byte first, as ZIP stores its numbers: 0xCAFE becomes FE CA.
Bytes le16(std::uint16_t value) {
    return {std::uint8_t(value), std::uint8_t(value >> 8)};
}
Bytes le32(std::uint32_t value) {
    return {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
            std::uint8_t(value >> 24)};
}
Bytes le64(std::uint64_t value) {
    // The low half goes first, so the eight bytes are little-endian as a whole.
    Bytes bytes = le32(std::uint32_t(value));
    const Bytes high = le32(std::uint32_t(value >> 32));
    bytes.insert(bytes.end(), high.begin(), high.end());
    return bytes;
}
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// An extra block of the given id whose data is `data`.
Bytes extraBlock(std::uint16_t id, const Bytes& data) {
    // The block header takes 4 bytes, so 4092 bytes of data make an extra field of 4096 and 4093
    // make one of 4097.
    return concat({le16(id), le16(std::uint16_t(data.size())), data});
}

// Fillers that bring the project to `count` central records.
void fillTo(ZipBuilder& builder, std::size_t count) {
    // Entries already present count towards the total. Starting at their number, 4 for the sound
    // project, the names begin with pages/4.bin and do not meet the existing ones.
    for (std::size_t index = builder.entries.size(); index < count; ++index) {
        builder.add("pages/" + std::to_string(index) + ".bin", Bytes{1});
    }
}

// A project whose central directory is exactly `size` bytes: fillers with zero comments,
// holes on disk.
Make directoryOfSize(std::uint64_t size) {
    return [=] {
        ZipBuilder builder = soundProject();
        // What the fillers have to add to the directory of the sound project. A size below that
        // directory would wrap around, so callers ask for more.
        std::uint64_t left = size - builder.build().layout.directorySize;
        for (int index = 0; left > 0; ++index) {
            ZipEntry& filler = builder.add("pad/" + std::to_string(10000 + index), {});
            // A central record has 46 fixed bytes before its name. "pad/10000" has 9 characters,
            // so a filler takes 55 bytes without its comment.
            const std::uint64_t fixed = 46 + filler.name.size();
            // A comment length has 16 bits. With comments this long about 1024 fillers reach 64
            // MiB, well under the 4096 records allowed, so the size is the one limit being tested.
            std::uint64_t comment = std::min<std::uint64_t>(65535, left - fixed);
            // Never leave less than one record's fixed part over.
            if (const std::uint64_t rest = left - fixed - comment; rest > 0 && rest < fixed) {
                // With 65600 bytes left, a full comment would leave 10, too few for a record.
                // Shortening it by 55 - 10 = 45 to 65490 leaves exactly 55, one more filler
                // without a comment. The subtraction from left above therefore cannot go below
                // zero on a later round.
                comment -= fixed - rest;
            }
            filler.zeroComment = std::uint32_t(comment);
            left -= fixed + comment;
        }
        return builder.build();
    };
}

// The thumbnail replaced by bytes that only have to pass, or fail, the PNG bound check.
Make thumbnailBytes(Bytes bytes) {
    // The builder works out size and CRC from the new bytes, so the archive itself stays sound and
    // the PNG check alone decides.
    return project([=](ZipBuilder& builder) { thumbnail(builder).data = bytes; });
}

Bytes withByte(Bytes bytes, std::size_t at, std::uint8_t value) {
    // In a PNG, 11 is the low byte of the IHDR length and 12 the first letter of its type. The
    // offset must lie inside the bytes.
    bytes[at] = value;
    return bytes;
}

Bytes withSize(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// The recipe is stored instead of the image, so the large ones exist one at a time while the test
// runs.
struct Case {
    const char* title;
    Make make;
    const char* expected;
    std::string_view named = Archive::thumbnailName;
    bool fileOnly = false;  // too large to hold in memory
};

// Most limits come as a pair, the largest value that reads and the next one that does not, so a
// bound moved by one shows up. Faults are kept single, and signatures are off by one bit or so, to
// tie a failure to one check.
std::vector<Case> hostileArchives() {
    const auto none = [](ZipBuilder&) {};
    // 0xFFFFFFFF in a 32-bit field means that the real value is in the ZIP64 extra block.
    const auto saturatedSizes = [](ZipEntry& entry) {
        entry.compressedSize = entry.uncompressedSize = 0xFFFFFFFF;
    };
    // Malformed in different ways: overlong forms, a surrogate, a code point above U+10FFFF, a
    // sequence cut short, a lone continuation byte and a byte UTF-8 does not use.
    const std::string invalidNames[] = {
        "\xC0\xAF", "\xE0\x80\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80", "\xFF"};
    std::vector<Case> cases = {
        {"sound project", project(none), "read"},
        {"sound project, the other preview", project(none), "read", Archive::previewName},

        // The end record.
        {"21 bytes", [] { return ZipImage(Bytes(21, 0)); }, "invalidArchive"},
        {"only an end record of zero entries", [] { return ZipBuilder().build(); },
         "invalidArchive"},
        {"one byte after the comment", project([](ZipBuilder& b) {
             // The comment has to end exactly where the file does. One byte more and no end record
             // fits.
             b.end.comment = bytesOf("c");
             b.trailing = {0};
         }),
         "invalidArchive"},
        {"comment of 65535 bytes",
         project([](ZipBuilder& b) { b.end.comment = Bytes(65535, 'c'); }), "read"},
        {"comment holding a signature whose comment length does not fit",
         project([](ZipBuilder& b) {
             // These 22 bytes look like an end record whose comment length is 0xEEEE = 61166,
             // while 4 bytes follow. A search from the back has to pass over it and go on to the
             // real record.
             b.end.comment = concat({le32(0x06054B50), Bytes(18, 0xEE), bytesOf("tail")});
         }),
         "read"},
        {"comment ending in an end record of its own, taken first",
         project([](ZipBuilder& b) { b.end.comment = ZipBuilder().build().bytes(); }),
         "invalidArchive"},
        {"number of this disk", project([](ZipBuilder& b) { b.end.disk = 1; }), "invalidArchive"},
        {"disk of the directory", project([](ZipBuilder& b) { b.end.directoryDisk = 1; }),
         "invalidArchive"},
        {"entries on this disk differ from the total",
         project([](ZipBuilder& b) { b.end.entriesOnDisk = 3; }), "invalidArchive"},

        // ZIP64 end of central directory.
        {"ZIP64 end, all short fields saturated",
         project([](ZipBuilder& b) { b.end.zip64 = true; }), "read"},
        {"ZIP64 end, only the count saturated, short size and offset wrong",
         project([](ZipBuilder& b) {
             // One saturated field is enough to send the reader to the ZIP64 record, and the
             // values there then count for all fields. The wrong short size and offset below must
             // therefore do no harm.
             b.end.zip64 = true;
             b.end.saturateSize = b.end.saturateOffset = false;
             b.end.directorySize = 12345;
             b.end.directoryOffset = 7;
         }),
         "read"},
        {"ZIP64 end, only the offset saturated, short count wrong", project([](ZipBuilder& b) {
             // The same rule with the offset as the saturated field: the short count of 1 would
             // hide the thumbnail if it were used.
             b.end.zip64 = true;
             b.end.saturateCount = b.end.saturateSize = false;
             b.end.entriesOnDisk = b.end.totalEntries = 1;
         }),
         "read"},
        {"saturated count without a locator",
         project([](ZipBuilder& b) { b.end.entriesOnDisk = b.end.totalEntries = 0xFFFF; }),
         "invalidArchive"},
        {"saturated end record too near the start for a locator",
         [] {
             ZipBuilder b;
             // With no entries the end record starts at 0, so the 20 bytes of a locator cannot
             // stand in front of it. Stepping back without a check would go below the start of the
             // file.
             b.end.entriesOnDisk = b.end.totalEntries = 0xFFFF;
             return b.build();
         },
         "invalidArchive"},
        {"locator signature", project([](ZipBuilder& b) {
             b.end.zip64 = true;
             b.end.locatorSignature = 0x07064B51;
         }),
         "invalidArchive"},
        {"locator disk", project([](ZipBuilder& b) {
             b.end.zip64 = true;
             b.end.locatorDisk = 1;
         }),
         "invalidArchive"},
        {"locator total disks", project([](ZipBuilder& b) {
             b.end.zip64 = true;
             b.end.locatorTotalDisks = 2;
         }),
         "invalidArchive"},
        {"ZIP64 record past the end of the file", project([](ZipBuilder& b) {
             b.end.zip64 = true;
             // An offset of 1 TiB, far beyond this small file.
             b.end.locatorRecordOffset = 1ull << 40;
         }),
         "invalidArchive"},
        {"ZIP64 record signature", project([](ZipBuilder& b) {
             b.end.zip64 = true;
             b.end.zip64Signature = 0x06064B51;
         }),
         "invalidArchive"},
        {"ZIP64 record size 43", project([](ZipBuilder& b) {
             b.end.zip64 = true;
             // The size leaves out its own field and the signature, 12 bytes of the fixed 56, so
             // 44 is the least possible.
             b.end.zip64RecordSize = 43;
         }),
         "invalidArchive"},
        {"ZIP64 record disk", project([](ZipBuilder& b) {
             b.end.zip64 = true;
             b.end.zip64Disk = 1;
         }),
         "invalidArchive"},
        {"ZIP64 record directory disk", project([](ZipBuilder& b) {
             b.end.zip64 = true;
             b.end.zip64DirectoryDisk = 1;
         }),
         "invalidArchive"},
        {"ZIP64 entries on this disk differ from the total", project([](ZipBuilder& b) {
             b.end.zip64 = true;
             // Four entries exist, so 3 here disagrees with the total.
             b.end.zip64EntriesOnDisk = 3;
         }),
         "invalidArchive"},
        {"ZIP64 directory offset plus size overflows", project([](ZipBuilder& b) {
             b.end.zip64 = true;
             // Adding 16 already wraps to 0, and four central records take at least 184 bytes. A
             // plain comparison of the sum with the file size would let this through.
             b.end.zip64DirectoryOffset = 0xFFFFFFFFFFFFFFF0ull;
         }),
         "invalidArchive"},

        // The directory's bounds.
        {"4096 records", project([](ZipBuilder& b) { fillTo(b, 4096); }), "read"},
        {"4097 records", project([](ZipBuilder& b) { fillTo(b, 4097); }), "invalidArchive"},
        {"ZIP64 count of 0", project([](ZipBuilder& b) {
             // Both counts are set alike, so the mismatch check stays out of it and the zero is
             // what gets refused.
             b.end.zip64 = true;
             b.end.zip64EntriesOnDisk = b.end.zip64TotalEntries = 0;
         }),
         "invalidArchive"},
        {"directory of 64 MiB", directoryOfSize(64 * mebi), "read", Archive::thumbnailName, true},
        {"directory of 64 MiB and one byte", directoryOfSize(64 * mebi + 1), "invalidArchive",
         Archive::thumbnailName, true},
        {"directory past the end of the file", patched([](ZipImage& i) {
             // Offset 16 of the end record holds the directory's start. Pointing it at the file
             // size leaves no room for the directory.
             i.patch(i.layout.endRecord + 16, le32(std::uint32_t(i.size())));
         }),
         "invalidArchive"},
        {"directory size one byte long, the walk ends short", patched([](ZipImage& i) {
             // Offset 12 holds the directory's size. The four records are walked as usual but end
             // one byte before the stated end.
             i.patch(i.layout.endRecord + 12, le32(std::uint32_t(i.layout.directorySize + 1)));
         }),
         "invalidArchive"},
        {"directory size one byte short, the last record overruns", patched([](ZipImage& i) {
             i.patch(i.layout.endRecord + 12, le32(std::uint32_t(i.layout.directorySize - 1)));
         }),
         "invalidArchive"},
        {"count short of the records, wanted one walked", patched([](ZipImage& i) {
             // Offsets 8 and 10 hold the two counts, patched alike to keep them equal. The third
             // record is the thumbnail, so it is found, yet the walk ends short of the directory's
             // size.
             i.patch(i.layout.endRecord + 8, concat({le16(3), le16(3)}));
         }),
         "invalidArchive"},
        {"count short of the records, wanted one not walked", patched([](ZipImage& i) {
             // The walk stops before the thumbnail, and missingPreview is the expected answer
             // although the directory's size is not used up here either.
             i.patch(i.layout.endRecord + 8, concat({le16(2), le16(2)}));
         }),
         "missingPreview"},
        {"count past the records", patched([](ZipImage& i) {
             // A fifth record would have to start where the directory ends.
             i.patch(i.layout.endRecord + 8, concat({le16(5), le16(5)}));
         }),
         "invalidArchive"},
        {"central record signature of another entry",
         project([](ZipBuilder& b) { b.entries[0].signature = 0x02014B51; }), "invalidArchive"},

        // Names and per-record bounds.
        {"names in several scripts", project([](ZipBuilder& b) {
             b.entries[1].name = "pages/Überblick-页-\xF0\x9F\x96\xA8.png";
         }),
         "read"},
        {"empty name", project([](ZipBuilder& b) { b.add("", {1}); }), "invalidArchive"},
        {"name of 512 bytes", project([](ZipBuilder& b) { b.add(std::string(512, 'n'), {1}); }),
         "read"},
        {"name of 513 bytes", project([](ZipBuilder& b) { b.add(std::string(513, 'n'), {1}); }),
         "invalidArchive"},
        {"wanted name twice",
         project([](ZipBuilder& b) { b.add(std::string(Archive::thumbnailName), pngImage(4, 4)); }),
         "invalidArchive"},
        {"extra field of 4096 bytes",
         project([](ZipBuilder& b) { b.entries[0].extra = extraBlock(0xCAFE, Bytes(4092, 0)); }),
         "read"},
        {"extra field of 4097 bytes",
         project([](ZipBuilder& b) { b.entries[0].extra = extraBlock(0xCAFE, Bytes(4093, 0)); }),
         "invalidArchive"},

        // The entry.
        {"no thumbnail", project([](ZipBuilder& b) { b.entries.erase(b.entries.begin() + 2); }),
         "missingPreview"},
        {"no thumbnail, the preview still reads",
         project([](ZipBuilder& b) { b.entries.erase(b.entries.begin() + 2); }), "read",
         Archive::previewName},
        {"deflated", project([](ZipBuilder& b) { thumbnail(b).method = 8; }), "invalidArchive"},
        {"encrypted", project([](ZipBuilder& b) { thumbnail(b).flags = 1; }), "invalidArchive"},
        {"data descriptor flag", project([](ZipBuilder& b) { thumbnail(b).flags = 8; }), "read"},
        {"compressed and uncompressed sizes differ", project([](ZipBuilder& b) {
             // Overrides the size in the record but leaves the data as it is. A stored entry needs
             // both sizes to be the same.
             thumbnail(b).compressedSize = std::uint32_t(thumbnail(b).data.size() - 1);
         }),
         "invalidArchive"},
        {"empty", project([](ZipBuilder& b) { thumbnail(b).data.clear(); }), "invalidArchive"},
        {"64 MiB and one byte", project([](ZipBuilder& b) {
             // Only the stated sizes are this large, not the data, so the case stays small enough
             // to read from memory too.
             thumbnail(b).compressedSize = thumbnail(b).uncompressedSize = 64 * mebi + 1;
         }),
         "invalidArchive"},
        {"64 MiB", project([](ZipBuilder& b) {
             // A valid PNG start followed by zeros up to exactly 64 MiB. The entry really has that
             // size, so the file is read but not held in memory.
             thumbnail(b).data = pngHeader(64, 64);
             thumbnail(b).zeroTail = 64 * mebi - thumbnail(b).data.size();
         }),
         "read", Archive::thumbnailName, true},
        {"symbolic link made on Unix",
         project([](ZipBuilder& b) { thumbnail(b).externalAttributes = 0120777u << 16; }),
         "invalidArchive"},
        {"link bits from a host other than Unix", project([](ZipBuilder& b) {
             // The upper 16 bits hold a Unix mode, here that of a symbolic link.
             thumbnail(b).externalAttributes = 0120777u << 16;
             // The high byte names the host system and 0 is not Unix, so the same bits say nothing
             // about a link.
             thumbnail(b).versionMadeBy = 0x0014;
         }),
         "read"},

        // ZIP64 extra field of the entry.
        {"ZIP64 sizes and offset", project([](ZipBuilder& b) { thumbnail(b).zip64 = true; }),
         "read"},
        {"only the compressed size saturated", project([](ZipBuilder& b) {
             ZipEntry& e = thumbnail(b);
             // The ZIP64 block holds values for the saturated fields alone. With one of them
             // saturated, a single 8-byte number is complete.
             e.compressedSize = 0xFFFFFFFF;
             e.extra = extraBlock(0x0001, le64(e.data.size()));
         }),
         "read"},
        {"only the offset saturated",
         project(
             [](ZipBuilder& b) {
                 // The real offset is known only after the build. A zero of the right length holds
                 // its place in the block until the patch fills it in.
                 thumbnail(b).localOffset = 0xFFFFFFFF;
                 thumbnail(b).extra = extraBlock(0x0001, le64(0));
             },
             [](ZipImage& i) {
                 // The extra field comes after the 46 fixed bytes and the name; 4 more skip the id
                 // and length of the block.
                 const auto extraAt = i.layout.central[2] + 46 + Archive::thumbnailName.size();
                 i.patch(extraAt + 4, le64(i.layout.localHeader[2]));
             }),
         "read"},
        {"ZIP64 block after another block", project([=](ZipBuilder& b) {
             ZipEntry& e = thumbnail(b);
             saturatedSizes(e);
             // Blocks are found by id, not by place, so the first one has to be stepped over by
             // its length. Uncompressed comes before compressed, and the two are equal here.
             e.extra =
                 concat({extraBlock(0x5455, Bytes(5, 1)),
                         extraBlock(0x0001, concat({le64(e.data.size()), le64(e.data.size())}))});
         }),
         "read"},
        {"ZIP64 block missing", project([=](ZipBuilder& b) { saturatedSizes(thumbnail(b)); }),
         "invalidArchive"},
        {"ZIP64 block too short for the saturated values", project([=](ZipBuilder& b) {
             ZipEntry& e = thumbnail(b);
             saturatedSizes(e);
             // Two fields are saturated but one number is there, so the second has no value.
             e.extra = extraBlock(0x0001, le64(e.data.size()));
         }),
         "invalidArchive"},
        {"extra block running past the extra field", project([=](ZipBuilder& b) {
             ZipEntry& e = thumbnail(b);
             saturatedSizes(e);
             // The block claims 16 bytes of data and 8 follow.
             e.extra = concat({le16(0x0001), le16(16), le64(e.data.size())});
         }),
         "invalidArchive"},
        {"fewer than 4 bytes left before a ZIP64 block", project([=](ZipBuilder& b) {
             ZipEntry& e = thumbnail(b);
             saturatedSizes(e);
             // The first block is whole with 4 bytes and no data. The 2 bytes behind it are an id
             // without a length, so no header can be read there.
             e.extra = concat({extraBlock(0x5455, {}), le16(0x0001)});
         }),
         "invalidArchive"},

        // The local header.
        {"local signature",
         project([](ZipBuilder& b) { thumbnail(b).localSignature = 0x04034B51; }),
         "invalidArchive"},
        {"local method", project([](ZipBuilder& b) { thumbnail(b).localMethod = 8; }),
         "invalidArchive"},
        {"local encryption flag", project([](ZipBuilder& b) { thumbnail(b).localFlags = 1; }),
         "invalidArchive"},
        {"local CRC and sizes not consulted", project([](ZipBuilder& b) {
             // The central record's values are the ones used, so a wrong CRC in the local header
             // must not matter.
             thumbnail(b).localCrc = 0xDEADBEEF;
             thumbnail(b).zip64 = true;
         }),
         "read"},
        {"local extra field longer than the central one",
         project([](ZipBuilder& b) { thumbnail(b).localExtra = extraBlock(0x5455, Bytes(9, 7)); }),
         "read"},
        {"local header offset past the file",
         project([](ZipBuilder& b) { thumbnail(b).localOffset = 0xFFFFFFF0; }), "invalidArchive"},
        {"local header cut off by the end of the file", patched([](ZipImage& i) {
             // Offset 42 of the central record points to the local header. Ten bytes before the
             // end of the file there is no room for its 30 fixed bytes.
             i.patch(i.layout.central[2] + 42, le32(std::uint32_t(i.size() - 10)));
         }),
         "invalidArchive"},
        {"data running past the end of the file",
         project([](ZipBuilder& b) { thumbnail(b).localExtraLength = 0xFFFF; }), "invalidArchive"},

        // The stored PNG.
        {"one flipped byte inside the PNG",
         patched([](ZipImage& i) { i.flip(i.layout.data[2] + 40); }), "invalidArchive"},
        {"wrong CRC in the central record", project([](ZipBuilder& b) { thumbnail(b).crc = 1; }),
         "invalidArchive"},
        {"PNG of 1 x 1", thumbnailBytes(pngHeader(1, 1)), "read"},
        {"PNG of 4096 x 4096", thumbnailBytes(pngHeader(4096, 4096)), "read"},
        {"PNG width 0", thumbnailBytes(pngHeader(0, 1)), "invalidPreview"},
        {"PNG width 4097", thumbnailBytes(pngHeader(4097, 1)), "invalidPreview"},
        {"PNG height 0", thumbnailBytes(pngHeader(1, 0)), "invalidPreview"},
        {"PNG height 4097", thumbnailBytes(pngHeader(1, 4097)), "invalidPreview"},
        {"IHDR length 12", thumbnailBytes(withByte(pngHeader(1, 1), 11, 12)), "invalidPreview"},
        {"first chunk not IHDR", thumbnailBytes(withByte(pngHeader(1, 1), 12, 'i')),
         "invalidPreview"},
        {"PNG signature", thumbnailBytes(withByte(pngHeader(1, 1), 0, 0x88)), "invalidPreview"},
        {"32 bytes of PNG", thumbnailBytes(withSize(pngHeader(1, 1), 32)), "invalidPreview"},
        // A decoder would allocate what the chunk declares before finding it is not there.
        {"chunk declaring more bytes than follow",
         thumbnailBytes(concat({pngHeader(1, 1), {0x7F, 0xFF, 0xFF, 0xFF, 't', 'E', 'X', 't'}})),
         "invalidPreview"},
        {"chunk declaring 4 bytes more than follow",
         thumbnailBytes(concat(
             {pngHeader(1, 1), {0, 0, 0, 8, 't', 'E', 'X', 't', 'a', 0, 'b', 'c'}, Bytes(4, 0)})),
         "invalidPreview"},
        {"chunk that fits after the header",
         thumbnailBytes(concat(
             {pngHeader(1, 1), {0, 0, 0, 4, 't', 'E', 'X', 't', 'a', 0, 'b', 'c'}, Bytes(4, 0)})),
         "read"},
        {"name not one of the previews", project(none), "invalidArchive", "project.toml"},

        // Real 64-bit offsets: every entry starts past 4 GiB, in a sparse file.
        {"entries past 4 GiB", project([](ZipBuilder& b) {
             // The gap is 5 GiB, so offsets no longer fit in 32 bits and have to come from the
             // ZIP64 fields set below.
             b.zeroGap = 5ull << 30;
             for (ZipEntry& e : b.entries) {
                 e.zip64 = true;
             }
             b.end.zip64 = true;
         }),
         "read", Archive::thumbnailName, true},
    };
    for (const std::string& name : invalidNames) {
        // The bad name is on the artwork while the thumbnail is fine. A malformed name on any
        // record has to spoil the archive, even when another one is wanted.
        cases.push_back({"name of another record not UTF-8",
                         project([=](ZipBuilder& b) { b.entries[1].name = "pages/" + name; }),
                         "invalidArchive"});
    }
    return cases;
}

std::size_t openFileCount() {
    // Listing the directory opens a descriptor that is counted as well. It is in both readings, so
    // comparing them still works.
    return std::size_t(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                     std::filesystem::directory_iterator()));
}

TEST(ProjectPreviewArchiveTest, HostileArchivesFromFilesAndMemory) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path path = folder.filePath("case.veskstudio").toStdString();
    // Taken before the first read, to compare with once the cases are through.
    const std::size_t filesBefore = openFileCount();

    for (const Case& hostile : hostileArchives()) {
        SCOPED_TRACE(hostile.title);
        const ZipImage image = hostile.make();
        image.writeTo(path);
        // Reading by path and, further down, from memory must give the same word, so a check
        // cannot depend on the kind of source.
        EXPECT_EQ(outcome([&] { return Archive::readPreview(path, hostile.named); }, image,
                          hostile.named),
                  hostile.expected);
        // Covers the images of 64 MiB and those past 4 GiB, which would need that much memory as
        // one block.
        if (!hostile.fileOnly) {
            const Bytes bytes = image.bytes();
            MemorySource source(bytes);
            EXPECT_EQ(
                outcome([&] { return Archive::readPreview(source, bytes.size(), hostile.named); },
                        image, hostile.named),
                hostile.expected);
        }
    }
    // One reading after the whole table is enough, since a descriptor leaked by any failing case
    // would still be open.
    EXPECT_EQ(openFileCount(), filesBefore) << "a file was left open";
}

TEST(ProjectPreviewArchiveTest, FileSystemFailuresAndWhatIsNotAFile) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path fifo = folder.filePath("pipe.veskstudio").toStdString();
    // Asserted, because without the FIFO the first check below would meet a missing path instead.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::filesystem::path missing = folder.filePath("missing.veskstudio").toStdString();
    const auto errorOf = [](const std::filesystem::path& at, std::string_view named) {
        try {
            Archive::readPreview(at, named);
        } catch (const std::system_error& error) {
            return error.code();
        }
        // An empty code means that nothing was thrown, and it equals none of the expected errors.
        return std::error_code();
    };

    // A FIFO would block an ordinary open until a writer came; it must be refused at once.
    EXPECT_EQ(errorOf(fifo, Archive::thumbnailName), ProjectPreviewArchiveError::invalidArchive);
    // A folder can be opened on Linux, so it is refused for not being a file and not for failing
    // to open.
    EXPECT_EQ(errorOf(folder.path().toStdString(), Archive::thumbnailName),
              ProjectPreviewArchiveError::invalidArchive);
    // A failure of the file system keeps its own code, so a caller can tell a missing file from a
    // broken one.
    EXPECT_EQ(errorOf(missing, Archive::thumbnailName), std::errc::no_such_file_or_directory);
    // An unsupported name is refused before the file is looked at.
    EXPECT_EQ(errorOf(missing, "preview/other.png"), ProjectPreviewArchiveError::invalidArchive);
}

// The stand-in engine writes projects with libzip: what it writes must read back unchanged.
TEST(ProjectPreviewArchiveTest, ReadsAProjectWrittenByLibzip) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.filePath("written.veskstudio").toStdString();
    // Added without asking for storing, so libzip may compress it. That must not disturb reading
    // the previews.
    const Bytes settings = bytesOf(std::string(5000, 's'));
    const Bytes thumbnailPng = pngImage(64, 32);
    const Bytes previewPng = pngImage(128, 64);

    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    const auto add = [&](const char* name, const Bytes& data, bool store) {
        // The final 0 tells libzip not to free the buffer. It reads the bytes when the archive is
        // closed, so the three byte arrays have to live until then.
        const zip_int64_t index =
            zip_file_add(archive, name, zip_source_buffer(archive, data.data(), data.size(), 0),
                         ZIP_FL_ENC_UTF_8);
        // A failed assertion leaves only this lambda and the test goes on, with the failure
        // recorded.
        ASSERT_GE(index, 0);
        if (store) {
            // libzip would otherwise pick a compression itself, and the reader refuses a deflated
            // preview.
            ASSERT_EQ(zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0), 0);
        }
    };
    add("project.toml", settings, false);
    add("preview/thumbnail.png", thumbnailPng, true);
    add("preview/preview.png", previewPng, true);
    // The file is written here, so reading it earlier would find nothing.
    ASSERT_EQ(zip_close(archive), 0);

    // Whole byte arrays are compared here, since the originals are at hand.
    EXPECT_EQ(Archive::readPreview(path, Archive::thumbnailName), thumbnailPng);
    EXPECT_EQ(Archive::readPreview(path, Archive::previewName), previewPng);
}

}  // namespace
