// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "quicklook/image/png_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <optional>
#include <png.h>

namespace vesk::quicklook {

namespace {

// Converts between PNG bytes in memory and premultiplied 8-bit RGBA by way of libpng.
// decodePngRows owns libpng's structs and the buffers while decodeInto does the work under a
// setjmp; decodePng and decodeScaledPng both consume its row stream, one collecting the rows and
// the other passing them to an AreaScaler. Encoding is split the same way between encodePng and
// encodeInto. Colours are premultiplied after libpng has read a row and divided back before it
// writes one, so libpng handles straight alpha on both sides.
constexpr png_uint_32 maxSide = 4096;

// libpng reports errors by a long jump back into the function that set it up; nothing between
// the two has a destructor to skip.
[[noreturn]] void jumpOnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

// A cursor over bytes the caller keeps alive. `at` never passes `size`, so the subtraction in
// readFromMemory cannot wrap.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
};

void readFromMemory(png_structp png, png_bytep target, png_size_t length) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    // Compares with what is left instead of adding `length` to `at`, a sum that could overflow.
    // png_error does not return, so the copy below runs only when all its bytes exist.
    if (reader->size - reader->at < length) {
        png_error(png, "truncated");
    }
    std::memcpy(target, reader->data + reader->at, length);
    reader->at += length;
}

void appendToVector(png_structp png, png_bytep data, png_size_t length) {
    auto* bytes = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    bool full = false;
    try {
        bytes->insert(bytes->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        full = true;  // no exception through libpng: its error jump, outside the handler
    }
    // A long jump out of the catch block would leave the caught exception undestroyed, so the
    // failure is carried here in a flag.
    if (full) {
        png_error(png, "out of memory");
    }
}

void flushNothing(png_structp) {}

void premultiplyRow(std::uint8_t* pixel, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i, pixel += 4) {
        const unsigned alpha = pixel[3];
        if (alpha != 255) {
            for (int c = 0; c < 3; ++c) {
                // Adding 127 rounds to the nearest value: 200 at alpha 128 gives (25600 + 127) /
                // 255 = 100. Opaque pixels skip this because the formula would return them
                // unchanged.
                pixel[c] = std::uint8_t((pixel[c] * alpha + 127) / 255);
            }
        }
    }
}

// One row of premultiplied pixels as straight RGBA.
void unpremultiplyRow(const std::uint8_t* source, std::uint8_t* target, int width) {
    for (int x = 0; x < width; ++x, source += 4, target += 4) {
        const unsigned alpha = source[3];
        for (int c = 0; c < 3; ++c) {
            // Alpha 0 has no colour to recover and would divide by zero. The cap matters for a
            // colour greater than its alpha, whose quotient would not fit a byte. The round trip
            // is not exact: 200 at alpha 128 is stored as 100 and comes back as (25500 + 64) / 128
            // = 199.
            target[c] = alpha == 0 ? 0
                        : alpha == 255
                            ? source[c]
                            : std::uint8_t(std::min(255u, (source[c] * 255 + alpha / 2) / alpha));
        }
        target[3] = source[3];
    }
}

// The decode proper; false when libpng gave up. The buffers live in the caller's frame, so the
// jump back skips no destructor.
bool decodeInto(png_structp png, png_infop info, Reader& reader, std::vector<std::uint8_t>& pixels,
                std::vector<png_bytep>& rows, const std::function<void(int, int)>& size,
                const std::function<void(const std::uint8_t*)>& deliver) {
    // setjmp returns 0 when first called and 1 when jumpOnError jumps back, so a libpng error in
    // any call below ends here.
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_read_fn(png, &reader, readFromMemory);
    // Set before the header is read, so a larger image fails in png_read_info, before `size` is
    // called or a pixel buffer grows. It also bounds the interlaced buffer to 4096 * 4096 * 4
    // bytes, 64 MiB.
    png_set_user_limits(png, maxSide, maxSide);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    // The transformations from here on bring each colour type to four 8-bit channels. Expansion
    // turns palette indices into RGB, widens grey samples of fewer than 8 bits and makes an alpha
    // channel from tRNS.
    png_set_expand(png);
    png_set_scale_16(png);
    // Palette images carry the colour bit too, so only the grey types are widened here.
    if ((colourType & PNG_COLOR_MASK_COLOR) == 0) {
        png_set_gray_to_rgb(png);
    }
    // Opaque alpha is added only when neither the file's own channel nor an expanded tRNS chunk
    // supplies one.
    if ((colourType & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    // Gives 1 for a plain image and 7 for an Adam7 one. It has to come before
    // png_read_update_info, which settles the row layout that the size test below relies on.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t rowBytes = std::size_t(width) * 4;
    // The row loops step four bytes per pixel, so any other layout is refused before a row is read
    // into a buffer of this size.
    if (width < 1 || height < 1 || png_get_rowbytes(png, info) != rowBytes) {
        return false;
    }
    size(int(width), int(height));
    if (passes == 1) {
        pixels.resize(rowBytes);
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, pixels.data(), nullptr);
            premultiplyRow(pixels.data(), width);
            deliver(pixels.data());
        }
    } else {
        // Each pass fills in pixels scattered over the image, so no row is final until the last
        // pass is done.
        pixels.resize(rowBytes * height);
        rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y) {
            rows[y] = pixels.data() + rowBytes * y;
        }
        png_read_image(png, rows.data());
        for (png_uint_32 y = 0; y < height; ++y) {
            // Waits until png_read_image has finished, since premultiplying between passes would
            // alter pixels libpng still works from.
            premultiplyRow(rows[y], width);
            deliver(rows[y]);
        }
    }
    // Up to IEND: a PNG cut after its image data is refused, as a full decoder refuses it.
    png_read_end(png, nullptr);
    return true;
}

bool encodeInto(png_structp png, png_infop info, const RgbaImage& image,
                std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& row) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_write_fn(png, &bytes, appendToVector, flushNothing);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // What is encoded here is a cache entry, made often and read once: zlib's fastest level
    // with one fixed filter, instead of the default level and a filter chosen row by row,
    // which took most of a thumbnail's run for a file a few times smaller.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        unpremultiplyRow(image.pixels.data() + std::size_t(y) * image.width * 4, row.data(),
                         image.width);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

bool decodePngRows(std::span<const std::uint8_t> bytes, const std::function<void(int, int)>& size,
                   const std::function<void(const std::uint8_t*)>& row) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnError, ignoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    std::vector<std::uint8_t> pixels;
    std::vector<png_bytep> rows;
    Reader reader{bytes.data(), bytes.size(), 0};
    bool decoded = false;
    try {
        // When png_create_info_struct fails, `png` still exists and is released below; the destroy
        // call accepts null pointers as well.
        decoded = info != nullptr && decodeInto(png, info, reader, pixels, rows, size, row);
    } catch (...) {
        // `size`, `row` or a growing buffer may throw. libpng's structs have no destructors, so
        // they are released by hand before the exception goes on.
        png_destroy_read_struct(&png, &info, nullptr);
        throw;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return decoded;
}

RgbaImage decodePng(std::span<const std::uint8_t> bytes) {
    RgbaImage image;
    std::size_t at = 0;
    // The size callback runs before any row, so the image has its width and storage by the time
    // the row callback copies into it.
    const bool decoded = decodePngRows(
        bytes, [&image](int width, int height) { image = RgbaImage(width, height); },
        [&image, &at](const std::uint8_t* row) {
            const std::size_t length = std::size_t(image.width) * 4;
            std::copy(row, row + length, image.pixels.begin() + long(at));
            at += length;
        });
    // A failure can come after rows were copied, so a partly filled image is dropped.
    return decoded ? image : RgbaImage();
}

RgbaImage decodeScaledPng(std::span<const std::uint8_t> bytes,
                          const std::function<std::pair<int, int>(int, int)>& sizeFor) {
    // Optional because the scaler needs the source size, which is known only once the header is
    // read. The row callback may dereference it because the size callback comes first.
    std::optional<AreaScaler> scaler;
    const bool decoded = decodePngRows(
        bytes,
        [&](int width, int height) {
            const auto [targetWidth, targetHeight] = sizeFor(width, height);
            scaler.emplace(width, height, targetWidth, targetHeight);
        },
        [&](const std::uint8_t* row) { scaler->addRow(row); });
    // A target side below 1 also ends in a null image: the scaler then ignores its rows and take()
    // finds them missing.
    return decoded && scaler ? scaler->take() : RgbaImage();
}

std::vector<std::uint8_t> encodePng(const RgbaImage& image) {
    if (image.isNull()) {
        return {};
    }
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, jumpOnError, ignoreWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> row(std::size_t(image.width) * 4);
    const bool encoded = info != nullptr && encodeInto(png, info, image, bytes, row);
    png_destroy_write_struct(&png, &info);
    // After a failure `bytes` may hold the start of a file, which is not handed out.
    return encoded ? bytes : std::vector<std::uint8_t>();
}

}  // namespace vesk::quicklook
