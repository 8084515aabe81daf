// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "project/artwork_imaging.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <string_view>
#include <vips/vips.h>

#include "project/png_chunk_filter.h"
#include "project/project_error.h"

namespace vesk::engine {

namespace {

// Rendered PDF pages stay below this many pixels a side whatever the page size.
constexpr double kPdfMaxSide = 12000.0;
constexpr double kPdfDpi = 300.0;
// Raster artwork larger than this a side is refused: it could not be printed anyway.
constexpr int kMaxRasterSide = 100000;

void ensureStarted() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("vesk-rip-engine") != 0) {
            throw ProjectError("The image library could not be started.");
        }
    });
}

class Image {
public:
    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image() {
        if (_image != nullptr) {
            g_object_unref(_image);
        }
    }
    VipsImage** out() { return &_image; }
    VipsImage* get() const { return _image; }
    VipsImage* operator->() const { return _image; }

private:
    VipsImage* _image = nullptr;
};

// libvips keeps its messages in one shared buffer; take ours and clear it.
std::string takeVipsError() {
    char* raw = vips_error_buffer_copy();
    std::string text = raw == nullptr ? std::string() : std::string(raw);
    g_free(raw);
    if (const auto end = text.find('\n'); end != std::string::npos) {
        text.resize(end);
    }
    return text;
}

[[noreturn]] void fail(const std::string& what) {
    const std::string detail = takeVipsError();
    throw ProjectError(detail.empty() ? what + "." : what + ": " + detail);
}

std::string formatOfLoader(std::string_view loader) {
    if (loader.starts_with("VipsForeignLoadPng") || loader.starts_with("VipsForeignLoadSpng")) {
        return "png";
    }
    if (loader.starts_with("VipsForeignLoadJpeg")) {
        return "jpeg";
    }
    if (loader.starts_with("VipsForeignLoadTiff")) {
        return "tiff";
    }
    if (loader.starts_with("VipsForeignLoadWebp")) {
        return "webp";
    }
    if (loader.starts_with("VipsForeignLoadPdf")) {
        return "pdf";
    }
    return {};
}

// 8 bits per sample, sRGB or grey, alpha kept.
void toDisplayForm(Image& in, Image& out) {
    const VipsInterpretation target =
        vips_image_get_bands(in.get()) <= 2 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
    Image converted;
    if (vips_colourspace(in.get(), converted.out(), target, nullptr) != 0) {
        fail("The image could not be converted");
    }
    if (vips_cast_uchar(converted.get(), out.out(), nullptr) != 0) {
        fail("The image could not be converted");
    }
}

std::vector<std::uint8_t> encodePng(const Image& image) {
    void* buffer = nullptr;
    std::size_t length = 0;
    if (vips_pngsave_buffer(image.get(), &buffer, &length, "strip", TRUE, nullptr) != 0) {
        fail("The image could not be encoded");
    }
    std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(buffer),
                                    static_cast<std::uint8_t*>(buffer) + length);
    g_free(buffer);
    return withoutPngChunk(bytes, "pHYs");
}

}  // namespace

std::string ArtworkImaging::detectFormat(const std::filesystem::path& file) {
    ensureStarted();
    const char* loader = vips_foreign_find_load(file.c_str());
    if (loader == nullptr) {
        takeVipsError();
        throw ProjectError("The file is not an image that can be imported: " +
                           file.filename().string());
    }
    std::string format = formatOfLoader(loader);
    if (format.empty()) {
        throw ProjectError(
            "The file format is not supported (PNG, JPEG, TIFF, WebP and PDF are): " +
            file.filename().string());
    }
    return format;
}

ArtworkInfo ArtworkImaging::probeRaster(const std::filesystem::path& file) {
    std::string format = detectFormat(file);
    if (format == "pdf") {
        throw ProjectError("PDF files are imported page by page through the PDF import.");
    }
    Image image;
    *image.out() =
        vips_image_new_from_file(file.c_str(), "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr);
    if (image.get() == nullptr) {
        fail("The image could not be read");
    }
    const int width = vips_image_get_width(image.get());
    const int height = vips_image_get_height(image.get());
    if (width < 1 || height < 1 || width > kMaxRasterSide || height > kMaxRasterSide) {
        throw ProjectError("The image size is not supported: " + std::to_string(width) + " × " +
                           std::to_string(height) + " px.");
    }
    return ArtworkInfo{std::move(format), width, height};
}

std::vector<std::uint8_t> ArtworkImaging::renderPng(const std::filesystem::path& file,
                                                    int maxSide) {
    ensureStarted();
    Image scaled;
    if (vips_thumbnail(file.c_str(), scaled.out(), maxSide, "height", maxSide, "size",
                       VIPS_SIZE_DOWN, "fail_on", VIPS_FAIL_ON_TRUNCATED, nullptr) != 0) {
        fail("The image could not be read");
    }
    Image display;
    toDisplayForm(scaled, display);
    return encodePng(display);
}

std::vector<std::uint8_t> ArtworkImaging::placeholderPng(int side) {
    ensureStarted();
    Image black;
    Image white;
    if (vips_black(black.out(), side, side, "bands", 3, nullptr) != 0 ||
        vips_linear1(black.get(), white.out(), 1.0, 255.0, nullptr) != 0) {
        fail("The placeholder image could not be drawn");
    }
    Image display;
    toDisplayForm(white, display);
    return encodePng(display);
}

int ArtworkImaging::pdfPageCount(const std::filesystem::path& pdf) {
    ensureStarted();
    Image first;
    if (vips_pdfload(pdf.c_str(), first.out(), "page", 0, "dpi", 72.0, nullptr) != 0) {
        fail("The PDF could not be read");
    }
    return vips_image_get_n_pages(first.get());
}

ArtworkInfo ArtworkImaging::renderPdfPage(const std::filesystem::path& pdf, int page,
                                          const std::filesystem::path& target) {
    ensureStarted();
    // At 72 dpi one pixel is one point, which gives the page size to choose the resolution by.
    Image measured;
    if (vips_pdfload(pdf.c_str(), measured.out(), "page", page, "dpi", 72.0, nullptr) != 0) {
        fail("The PDF page could not be read");
    }
    const double longest =
        std::max(vips_image_get_width(measured.get()), vips_image_get_height(measured.get()));
    const double dpi = std::min(kPdfDpi, 72.0 * kPdfMaxSide / std::max(longest, 1.0));
    Image rendered;
    if (vips_pdfload(pdf.c_str(), rendered.out(), "page", page, "dpi", dpi, nullptr) != 0) {
        fail("The PDF page could not be rendered");
    }
    Image display;
    toDisplayForm(rendered, display);
    if (vips_pngsave(display.get(), target.c_str(), "strip", TRUE, nullptr) != 0) {
        fail("The rendered PDF page could not be stored");
    }
    return ArtworkInfo{"png", vips_image_get_width(display.get()),
                       vips_image_get_height(display.get())};
}

}  // namespace vesk::engine
