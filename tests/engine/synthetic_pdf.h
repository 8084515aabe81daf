// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// PDFs like the artwork operators import: a photo (one embedded JPEG, stored as it is) over most
// of each page, translucent shapes over it and nothing around it. Made with cairo from pixels
// made here; libvips must be started, it encodes the JPEG. No Qt.

#include <cairo-pdf.h>
#include <cairo.h>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <vector>
#include <vips/vips.h>

namespace vesk::test {

struct PdfPage {
    double widthPoints = 595.28;  // A4
    double heightPoints = 841.89;
    int photoWidth = 2000;  // the JPEG's pixels
    int photoHeight = 2600;
};

// A JPEG of a smooth gradient under a fine checker, so decoding and scaling it costs what a
// photo costs.
inline std::vector<std::uint8_t> makePhotoJpeg(int width, int height) {
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525U + 1013904223U;
            std::uint8_t* pixel = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
            const int checker = ((x / 24 + y / 24) % 2) * 40;
            pixel[0] = static_cast<std::uint8_t>(x * 200 / width + checker);
            pixel[1] = static_cast<std::uint8_t>(y * 200 / height + (noise >> 28));
            pixel[2] = static_cast<std::uint8_t>(215 - checker - (noise >> 29));
        }
    }
    VipsImage* image =
        vips_image_new_from_memory(rgb.data(), rgb.size(), width, height, 3, VIPS_FORMAT_UCHAR);
    void* bytes = nullptr;
    std::size_t length = 0;
    const int failed =
        image == nullptr || vips_jpegsave_buffer(image, &bytes, &length, "Q", 85, nullptr) != 0;
    if (image != nullptr) {
        g_object_unref(image);
    }
    if (failed) {
        throw std::runtime_error("the photo could not be encoded");
    }
    std::vector<std::uint8_t> jpeg(static_cast<std::uint8_t*>(bytes),
                                   static_cast<std::uint8_t*>(bytes) + length);
    g_free(bytes);
    return jpeg;
}

// `pages` pages that share one photo; page i draws i + 1 shapes, so pages differ.
inline std::filesystem::path writePhotoPdf(const std::filesystem::path& file, int pages,
                                           const PdfPage& size = {}) {
    std::vector<std::uint8_t> jpeg = makePhotoJpeg(size.photoWidth, size.photoHeight);
    cairo_surface_t* pdf =
        cairo_pdf_surface_create(file.c_str(), size.widthPoints, size.heightPoints);
    // The pixels stay blank: the PDF takes the JPEG's bytes in their place.
    cairo_surface_t* photo =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, size.photoWidth, size.photoHeight);
    cairo_surface_set_mime_data(photo, CAIRO_MIME_TYPE_JPEG, jpeg.data(), jpeg.size(), nullptr,
                                nullptr);
    static const unsigned char kPhotoId[] = "photo";
    cairo_surface_set_mime_data(photo, CAIRO_MIME_TYPE_UNIQUE_ID, kPhotoId, sizeof kPhotoId - 1,
                                nullptr, nullptr);
    const double margin = size.widthPoints / 16;
    const double photoWidth = size.widthPoints - 2 * margin;
    const double photoHeight = photoWidth * size.photoHeight / size.photoWidth;
    for (int page = 0; page < pages; ++page) {
        cairo_t* cairo = cairo_create(pdf);
        cairo_save(cairo);
        cairo_translate(cairo, margin, margin);
        cairo_scale(cairo, photoWidth / size.photoWidth, photoHeight / size.photoHeight);
        cairo_set_source_surface(cairo, photo, 0, 0);
        cairo_paint(cairo);
        cairo_restore(cairo);
        for (int shape = 0; shape <= page % 8; ++shape) {
            cairo_set_source_rgba(cairo, 0.9, 0.2 + 0.1 * shape, 0.1, 0.6);
            cairo_arc(cairo, margin * (2 + shape), size.heightPoints - margin * 1.5, margin * 0.7,
                      0, 6.2832);
            cairo_fill(cairo);
        }
        cairo_destroy(cairo);
        cairo_surface_show_page(pdf);
    }
    cairo_surface_finish(pdf);
    const bool written = cairo_surface_status(pdf) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(pdf);
    cairo_surface_destroy(photo);
    if (!written) {
        throw std::runtime_error("the PDF could not be written");
    }
    return file;
}

}  // namespace vesk::test
