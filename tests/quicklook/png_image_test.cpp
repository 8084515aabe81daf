// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include <array>
#include <gtest/gtest.h>
#include <zlib.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "quicklook/image/png_codec.h"
#include "quicklook/image/png_structure.h"
#include "quicklook/image/rgba_image.h"
#include "zip_builder.h"

namespace {

using namespace vesk::quicklook;
using vesk::quicklook::test::Bytes;
using vesk::quicklook::test::bytesOf;

// Holds vesk's PNG decoder, encoder, structure check, area scaling and drawing to Qt's results and
// to pixel values worked out by hand. Qt paints and encodes the pictures. Many broken variants
// come from splitting such a PNG into chunks, changing them and rebuilding it with fresh CRCs, so
// that a case fails for its intended fault and not for a stale checksum. Pixels are compared as
// premultiplied RGBA, four bytes each, with no padding between rows on vesk's side.
Bytes encodedByQt(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return Bytes(png.begin(), png.end());
}

QImage decodedByQt(const Bytes& png) {
    // Gives a null image when Qt cannot decode the bytes, which the refusal test reads as Qt's
    // verdict.
    return QImage::fromData(png.data(), int(png.size()), "PNG");
}

// A picture with something in every channel: a colour gradient under translucent shapes.
QImage picture(int width, int height, QImage::Format format) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(0x1A, 0x73, 0xE8, 200));
    gradient.setColorAt(1, QColor(0xF0, 0x40, 0x10));
    // Stops at three quarters of the height, so the rows below stay fully transparent and zero
    // alpha is covered as well.
    painter.fillRect(0, 0, width, height * 3 / 4, gradient);
    painter.setBrush(QColor(20, 200, 90, 128));
    painter.drawEllipse(QRect(width / 4, height / 4, width / 2, height / 2));
    painter.end();
    return image.convertToFormat(format);
}

// A PNG's chunks, to change one and put them back together with sound CRCs.
struct Chunk {
    std::string type;
    Bytes data;
};

// Starts at byte 8, just past the signature, and drops the stored CRCs because pngOf works them
// out again. Declared lengths are followed as they stand, so the input has to be a sound PNG.
std::vector<Chunk> chunksOf(const Bytes& png) {
    std::vector<Chunk> chunks;
    // A chunk takes at least 12 bytes, 4 each for length, type and CRC. With fewer left the walk
    // ends.
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::uint32_t length = std::uint32_t(png[at]) << 24 |
                                     std::uint32_t(png[at + 1]) << 16 |
                                     std::uint32_t(png[at + 2]) << 8 | png[at + 3];
        chunks.push_back({std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8),
                          Bytes(png.begin() + long(at) + 8, png.begin() + long(at + 8 + length))});
        // An IHDR at 8 with 13 bytes of data puts the next chunk at 8 + 12 + 13 = 33.
        at += 12 + length;
    }
    return chunks;
}

Bytes pngOf(const std::vector<Chunk>& chunks) {
    Bytes png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    const auto put32 = [&png](std::uint32_t value) {
        // High byte first, as PNG stores its numbers: 4097 goes out as 00 00 10 01.
        for (int shift = 24; shift >= 0; shift -= 8) {
            png.push_back(std::uint8_t(value >> shift));
        }
    };
    for (const Chunk& chunk : chunks) {
        put32(std::uint32_t(chunk.data.size()));
        // Kept because the CRC covers the type and the data but not the length in front of them.
        const std::size_t typeAt = png.size();
        png.insert(png.end(), chunk.type.begin(), chunk.type.end());
        png.insert(png.end(), chunk.data.begin(), chunk.data.end());
        put32(std::uint32_t(::crc32(0, png.data() + typeAt, uInt(png.size() - typeAt))));
    }
    return png;
}

Bytes changed(const Bytes& png, const std::function<void(std::vector<Chunk>&)>& change) {
    std::vector<Chunk> chunks = chunksOf(png);
    change(chunks);
    return pngOf(chunks);
}

// Gives the first chunk of that type, which must be present. The reference points into the vector,
// so adding or removing chunks ends its use.
Chunk& chunk(std::vector<Chunk>& chunks, const std::string& type) {
    return *std::find_if(chunks.begin(), chunks.end(),
                         [&type](const Chunk& chunk) { return chunk.type == type; });
}

TEST(PngImageTest, DecodesEveryKindAsQtDoes) {
    struct Kind {
        const char* title;
        QImage image;
        int tolerance;
    };
    // A width of 37 makes a one-bit row end inside a byte, as 37 = 4 * 8 + 5. A difference of 1 is
    // allowed where translucent colours are premultiplied or 16 bits become 8, since both round;
    // the opaque kinds of 8 bits or fewer must match exactly.
    const Kind kinds[] = {
        {"RGBA", picture(37, 23, QImage::Format_ARGB32), 1},
        {"RGB", picture(37, 23, QImage::Format_RGB32), 0},
        {"palette", picture(37, 23, QImage::Format_ARGB32).convertToFormat(QImage::Format_Indexed8),
         1},
        {"grey", picture(37, 23, QImage::Format_Grayscale8), 0},
        {"16-bit grey", picture(37, 23, QImage::Format_Grayscale16), 1},
        {"16-bit RGBA", picture(37, 23, QImage::Format_RGBA64), 1},
        {"one bit", picture(37, 23, QImage::Format_Mono), 0},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.title);
        const Bytes png = encodedByQt(kind.image);
        // Decoded from the same PNG, not taken from the painted image, so whatever Qt's encoder
        // changed does not count against the decoder.
        const QImage expected =
            decodedByQt(png).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        const RgbaImage decoded = decodePng(png);
        ASSERT_EQ(decoded.width, expected.width());
        ASSERT_EQ(decoded.height, expected.height());
        EXPECT_EQ(wellFormedPngSize(png), (PixelSize{37, 23}));
        int worst = 0;
        for (int y = 0; y < decoded.height; ++y) {
            const std::uint8_t* line = expected.constScanLine(y);
            for (int x = 0; x < decoded.width * 4; ++x) {
                worst = std::max(
                    worst, std::abs(int(decoded.pixels[std::size_t(y * decoded.width * 4 + x)]) -
                                    line[x]));
            }
        }
        EXPECT_LE(worst, kind.tolerance);
    }
}

// PNG stores colours without alpha multiplied in, so encoding has to undo the premultiplying and
// decoding to redo it. Equal pixels at the end mean that the rounding in the two steps cancels
// out.
TEST(PngImageTest, RoundTripsThroughTheEncoder) {
    const QImage image = picture(64, 40, QImage::Format_ARGB32);
    const RgbaImage decoded = decodePng(encodedByQt(image));
    const Bytes png = encodePng(decoded);
    EXPECT_EQ(wellFormedPngSize(png), (PixelSize{64, 40}));
    EXPECT_EQ(decodePng(png).pixels, decoded.pixels);
    EXPECT_EQ(decodedByQt(png).size(), QSize(64, 40));
}

TEST(PngImageTest, RefusesWhatIsNoSoundPng) {
    const Bytes sound = encodedByQt(picture(20, 10, QImage::Format_ARGB32));
    const Bytes paletted = encodedByQt(
        picture(20, 10, QImage::Format_ARGB32).convertToFormat(QImage::Format_Indexed8));
    Bytes badIdatCrc = sound;
    // IEND has no data and takes the last 12 bytes, so the 13th from the end belongs to the chunk
    // before it.
    badIdatCrc[badIdatCrc.size() - 13] ^= 1;  // last byte of the last IDAT's CRC
    Bytes trailing = sound;
    trailing.push_back(0);

    struct Case {
        const char* title;
        Bytes png;
        bool wellFormed;  // by the structure check
        bool decodes;
    };
    // Structure and decoding are judged apart, since broken pixel data passes the first and fails
    // the second. Cutting 30 bytes takes off the 12 of IEND, the 4 of the IDAT CRC and 14 of its
    // data.
    const Case cases[] = {
        {"sound", sound, true, true},
        {"bytes after IEND, which decoders ignore", trailing, true, true},
        {"IDAT CRC wrong, which the archive entry's CRC covers", badIdatCrc, true, false},
        {"only signature and IHDR", vesk::quicklook::test::pngHeader(8, 8), false, false},
        {"no IEND", Bytes(sound.begin(), sound.end() - 12), false, false},
        {"cut inside IDAT", Bytes(sound.begin(), sound.begin() + long(sound.size()) - 30), false,
         false},
        {"IHDR CRC wrong",
         [&] {
             Bytes png = sound;
             // Signature 8, length 4, type 4 and data 13 come first, so 29 is the first byte of
             // the CRC.
             png[29] ^= 1;
             return png;
         }(),
         false, false},
        {"no IDAT",
         changed(sound,
                 [](auto& chunks) {
                     std::erase_if(chunks, [](const Chunk& c) { return c.type == "IDAT"; });
                 }),
         false, false},
        {"IDAT not a zlib stream",
         changed(sound, [](auto& chunks) { chunk(chunks, "IDAT").data[0] = 0x79; }), false, false},
        {"deflate data broken",
         changed(sound,
                 [](auto& chunks) {
                     auto& data = chunk(chunks, "IDAT").data;
                     // The two-byte zlib header stays, so the structure check still passes.
                     // Deflate then starts with 0xFF, which names the reserved block type.
                     std::fill(data.begin() + 2, data.end(), 0xFF);
                 }),
         true, false},
        {"unknown critical chunk",
         changed(sound,
                 [](auto& chunks) {
                     // Placed right behind IHDR. The capital first letter marks a chunk as
                     // critical, so a decoder that does not know it has to refuse the image.
                     chunks.insert(chunks.begin() + 1, Chunk{"ABCD", bytesOf("x")});
                 }),
         false, false},
        {"unknown ancillary chunk",
         changed(sound,
                 [](auto& chunks) {
                     // The small first letter makes it ancillary, and an unknown one may be
                     // skipped.
                     chunks.insert(chunks.begin() + 1, Chunk{"abCD", bytesOf("x")});
                 }),
         true, true},
        {"bit depth 3", changed(sound, [](auto& chunks) { chunk(chunks, "IHDR").data[8] = 3; }),
         false, false},
        {"4097 wide",
         changed(sound,
                 [](auto& chunks) {
                     // These are the two low bytes of the width, giving 0x1001 = 4097.
                     chunk(chunks, "IHDR").data[2] = 0x10;
                     chunk(chunks, "IHDR").data[3] = 0x01;
                 }),
         false, false},
        {"palette image without PLTE",
         changed(paletted,
                 [](auto& chunks) {
                     std::erase_if(chunks, [](const Chunk& c) { return c.type == "PLTE"; });
                 }),
         false, false},
    };
    for (const Case& use : cases) {
        SCOPED_TRACE(use.title);
        EXPECT_EQ(wellFormedPngSize(use.png).has_value(), use.wellFormed);
        // Read in pieces, as the thumbnailer passes a preview on: cut inside every field.
        for (const std::size_t pieceSize : {1, 3, 7, 4096}) {
            PngStructureCheck check;
            for (std::size_t at = 0; at < use.png.size(); at += pieceSize) {
                // The last piece may be shorter: 10 bytes in pieces of 7 come as 7 and 3.
                check.add(std::span(use.png).subspan(at, std::min(pieceSize, use.png.size() - at)));
            }
            // However the bytes are cut, the verdict and the size must equal those for the whole.
            EXPECT_EQ(check.result(), wellFormedPngSize(use.png)) << pieceSize << "-byte pieces";
        }
        EXPECT_EQ(!decodePng(use.png).isNull(), use.decodes);
        EXPECT_EQ(!decodedByQt(use.png).isNull(), use.decodes) << "the decoder we replace differs";
    }
}

TEST(PngImageTest, ScalingAveragesTheAreaEachPixelCovers) {
    // One-pixel stripes must shrink to their mean, not to one of them.
    RgbaImage stripes(8, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 8; ++x) {
            const std::uint8_t value = x % 2 == 0 ? 255 : 0;
            std::uint8_t* pixel = stripes.pixels.data() + (y * 8 + x) * 4;
            pixel[0] = pixel[1] = pixel[2] = value;
            pixel[3] = 255;
        }
    }
    // Each target pixel covers two by two source pixels, half of them white, so (255 + 0) / 2 =
    // 127.5 rounds up to 128.
    const RgbaImage halved = scaledByArea(stripes, 4, 2);
    ASSERT_EQ(halved.pixels.size(), 4u * 2 * 4);
    for (std::size_t i = 0; i < halved.pixels.size(); i += 4) {
        EXPECT_EQ(halved.pixels[i], 128);
        EXPECT_EQ(halved.pixels[i + 3], 255);
    }
    // A third: target pixels cover 8/3 source pixels, so (255 * 1 + 0 + 255 * 2/3) / (8/3).
    const RgbaImage thirds = scaledByArea(stripes, 3, 1);
    EXPECT_EQ(thirds.pixels[0], 159);
    // The middle pixel spans 8/3 to 16/3: a third of column 2, all of 3 and 4, and a third of 5.
    // That is (85 + 255) / (8/3) = 127.5, again rounded up.
    EXPECT_EQ(thirds.pixels[4], 128);
}

// Source over, whether the image lands at its own size on whole pixels or is stretched: a
// uniform translucent red over opaque blue, and nothing outside the target touched.
TEST(PngImageTest, DrawsSourceOver) {
    const auto filled = [](int width, int height, std::array<std::uint8_t, 4> rgba) {
        RgbaImage image(width, height);
        for (std::size_t at = 0; at < image.pixels.size(); at += 4) {
            std::copy(rgba.begin(), rgba.end(), image.pixels.begin() + long(at));
        }
        return image;
    };
    const std::array<std::uint8_t, 4> blue{0, 0, 200, 255};
    // 128 + 0, 0, 200 * (1 - 128 / 255) rounded, 128 + 255 * (1 - 128 / 255).
    const std::array<std::uint8_t, 4> blended{128, 0, 100, 255};
    // Premultiplied, so full red at half cover holds 128 in red as well as in alpha.
    const RgbaImage red = filled(2, 2, {128, 0, 0, 128});
    // The first target keeps the 2 x 2 size on whole pixels; the second starts between pixels and
    // stretches the image to 3 x 2.
    for (const DeviceRect target : {DeviceRect{1, 2, 2, 2}, DeviceRect{0.6, 1.6, 3, 2}}) {
        SCOPED_TRACE(target.width);
        RgbaImage canvas = filled(5, 5, blue);
        drawOver(canvas, red, target);
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 5; ++x) {
                // A pixel counts as covered when its centre lies inside. For the target at 0.6,
                // 1.6 that gives columns 1 to 3 and rows 2 to 3. Pixels on the edge get the full
                // blend or none of it, not a share.
                const bool inside = x + 0.5 >= target.x && x + 0.5 < target.x + target.width &&
                                    y + 0.5 >= target.y && y + 0.5 < target.y + target.height;
                const std::uint8_t* pixel = canvas.pixels.data() + (y * 5 + x) * 4;
                EXPECT_EQ((std::array{pixel[0], pixel[1], pixel[2], pixel[3]}),
                          inside ? blended : blue)
                    << x << "," << y;
            }
        }
    }
}

}  // namespace
