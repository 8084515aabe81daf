// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "imaging/artwork_format.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <string_view>
#include <unistd.h>

#include "imaging/artwork_loader.h"

namespace vesk::engine::imaging {

namespace {

// Recognises artwork and PDF files by their leading bytes and answers format questions from one
// constant table. A caller reads a file's head, matches it against the table's signature tests,
// and then uses the function pointers of the entry found to get the resolution and the largest
// single decode. The functions ahead of the table exist to fill those pointers, so they share
// signatures and leave unneeded parameters unnamed. Lookups return pointers into the table, which
// stay valid for the whole run.
bool startsWith(std::span<const std::uint8_t> head, std::string_view prefix, std::size_t at = 0) {
    // The length test comes first, so a head too short for the prefix is no match and is never
    // read past its end. The cast lets bytes above 0x7F compare equal where char is signed.
    return head.size() >= at + prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), head.begin() + static_cast<std::ptrdiff_t>(at),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// The caller must make sure four bytes exist from `at`. Bytes 00 00 0B 13 give 11 * 256 + 19 =
// 2835.
std::uint32_t bigEndian32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
           std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
}

bool isPng(std::span<const std::uint8_t> head) {
    return startsWith(head, "\x89PNG\r\n\x1A\n");
}

bool isJpeg(std::span<const std::uint8_t> head) {
    return startsWith(head, "\xFF\xD8\xFF");
}

// Classic and BigTIFF, either byte order.
bool isTiff(std::span<const std::uint8_t> head) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the NUL inside each signature; a plain literal would be cut there,
    // leaving "MM" to match far too much.
    return startsWith(head, "II*\0"sv) || startsWith(head, "MM\0*"sv) ||
           startsWith(head, "II+\0"sv) || startsWith(head, "MM\0+"sv);
}

bool isWebp(std::span<const std::uint8_t> head) {
    // Bytes 4 to 7 hold the RIFF size, which differs from file to file, so they are not compared.
    return startsWith(head, "RIFF") && startsWith(head, "WEBP", 8);
}

bool isPdf(std::span<const std::uint8_t> head) {
    return startsWith(head, "%PDF");
}

std::optional<Resolution> noResolution(const std::filesystem::path&, VipsImage*) {
    return std::nullopt;
}

// The pHYs chunk in pixels a metre; libvips reports 72 dpi for a PNG without one, so the chunk
// itself says whether the file has a resolution. Only chunks before the pixel data count.
std::optional<Resolution> pngResolution(const std::filesystem::path& file, VipsImage*) {
    std::ifstream in(file, std::ios::binary);
    std::array<std::uint8_t, 9> head{};
    const auto read = [&](std::size_t count) {
        return static_cast<bool>(
            in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(count)));
    };
    // Skips the eight signature bytes; the first chunk starts right after them.
    in.seekg(8);
    // Each turn reads one chunk header, a four-byte length and a four-byte type. The cap bounds
    // the work on a file of countless tiny chunks, and a failed read ends the walk.
    for (int chunks = 0; chunks < 4096 && read(8); ++chunks) {
        const std::uint32_t length = bigEndian32(head, 0);
        // This views the buffer itself, so the nine-byte read below overwrites it; the type must
        // not be used after that.
        const std::string_view type(reinterpret_cast<const char*>(head.data() + 4), 4);
        if (type == "IDAT" || type == "IEND") {
            break;
        }
        if (type == "pHYs" && length == 9 && read(9)) {
            // Unit 1 is the metre; 0 gives only the pixels' aspect.
            if (head[8] != 1) {
                return std::nullopt;
            }
            constexpr double kMetresPerInch = 0.0254;
            // 2835 pixels a metre * 0.0254 gives about 72 dpi.
            return Resolution{bigEndian32(head, 0) * kMetresPerInch,
                              bigEndian32(head, 4) * kMetresPerInch};
        }
        // The 4 steps over the checksum after the chunk's data. Widening the length first keeps
        // the sum from wrapping at 32 bits.
        in.seekg(static_cast<std::streamoff>(length) + 4, std::ios::cur);
    }
    return std::nullopt;
}

// libvips sets a resolution unit only where the file gave a resolution; without one it fills in
// a default of its own.
std::optional<Resolution> taggedResolution(const std::filesystem::path&, VipsImage* image) {
    if (vips_image_get_typeof(image, VIPS_META_RESOLUTION_UNIT) == 0) {
        return std::nullopt;
    }
    constexpr double kMillimetresPerInch = 25.4;
    // libvips keeps resolution in pixels a millimetre: 10 becomes 254 dpi.
    return Resolution{vips_image_get_xres(image) * kMillimetresPerInch,
                      vips_image_get_yres(image) * kMillimetresPerInch};
}

std::uint64_t readsRows(const std::filesystem::path&, int, int) {
    return 0;
}

std::uint64_t wholeImage(const std::filesystem::path&, int width, int height) {
    // Negative sides count as 0, and the product is taken in 64 bits: 100000 by 100000 is
    // 10,000,000,000, too large for 32.
    return static_cast<std::uint64_t>(std::max(width, 0)) *
           static_cast<std::uint64_t>(std::max(height, 0));
}

std::uint64_t largestTiffPiece(const std::filesystem::path& file, int, int) {
    return tiffPiecePixels(file);
}

// Order matters: pngFormat() takes the first entry and pdfFormat() the last, so a new format
// belongs between them.
constexpr std::array kFormats = {
    ArtworkFormat{"png", "PNG", "png", isPng, Decoding::rows, false, pngResolution, readsRows},
    ArtworkFormat{"jpeg", "JPEG", "jpg", isJpeg, Decoding::rows, true, taggedResolution, readsRows},
    ArtworkFormat{"tiff", "TIFF", "tif", isTiff, Decoding::pieces, false, taggedResolution,
                  largestTiffPiece},
    // WebP stores no resolution of its own.
    ArtworkFormat{"webp", "WebP", "webp", isWebp, Decoding::whole, false, noResolution, wholeImage},
    ArtworkFormat{"pdf", "PDF", "pdf", isPdf, Decoding::pages, false, noResolution, readsRows},
};

}  // namespace

std::span<const ArtworkFormat> artworkFormats() {
    return kFormats;
}

const ArtworkFormat* artworkFormat(std::string_view name) {
    const auto found =
        std::find_if(kFormats.begin(), kFormats.end(),
                     [name](const ArtworkFormat& format) { return format.name == name; });
    return found == kFormats.end() ? nullptr : &*found;
}

const ArtworkFormat& pngFormat() {
    return kFormats[0];
}

const ArtworkFormat& pdfFormat() {
    return kFormats.back();
}

std::vector<std::uint8_t> fileHead(const std::filesystem::path& file, std::size_t bytes) {
    // Never waits for a writer, should the file be a pipe.
    std::vector<std::uint8_t> head(bytes);
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        return {};
    }
    std::size_t done = 0;
    // One read may return less than asked, so reading goes on until the head is full or the input
    // ends.
    while (done < bytes) {
        const ssize_t got = ::read(descriptor, head.data() + done, bytes - done);
        // A signal interrupted the call before any byte arrived, so it is tried again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // End of file and other errors both stop here, and the bytes already read are kept.
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    ::close(descriptor);
    // Drops the unread zero bytes, so signature tests see only what the file holds.
    head.resize(done);
    return head;
}

const ArtworkFormat* formatOfHead(std::span<const std::uint8_t> head) {
    // The signatures all differ within their first bytes, so at most one entry can match and table
    // order does not affect the answer.
    const auto found =
        std::find_if(kFormats.begin(), kFormats.end(),
                     [head](const ArtworkFormat& format) { return format.matches(head); });
    return found == kFormats.end() ? nullptr : &*found;
}

}  // namespace vesk::engine::imaging
