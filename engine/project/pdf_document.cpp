// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "project/pdf_document.h"

#include <algorithm>
#include <bit>
#include <cairo.h>
#include <cmath>
#include <cstring>
#include <mutex>
#include <poppler.h>
#include <vector>

#include "project/project_error.h"
#include "project/vips_support.h"

namespace vesk::engine {

namespace {

// cairo's ARGB32 pixels are native-endian words; the conversion below reads them as bytes.
static_assert(std::endian::native == std::endian::little);

// Pages are rendered in bands this many rows high, so a page never needs to be held whole.
constexpr int kBandRows = 256;

// poppler is not safe to call from several threads at once, also across documents.
std::mutex& popplerMutex() {
    static std::mutex mutex;
    return mutex;
}

template <typename T>
struct GObjectRef {
    explicit GObjectRef(T* object) : get(object) {}
    GObjectRef(const GObjectRef&) = delete;
    GObjectRef& operator=(const GObjectRef&) = delete;
    ~GObjectRef() {
        if (get != nullptr) {
            g_object_unref(get);
        }
    }
    T* const get;
};

// One page being rendered: the band last drawn, shared by the libvips threads that ask for rows.
struct PageRender {
    PopplerPage* page = nullptr;
    double scale = 1.0;
    int width = 0;
    int height = 0;
    const std::atomic<bool>* cancelled = nullptr;

    std::mutex mutex;
    int bandTop = 0;
    int bandRows = 0;
    std::vector<std::uint8_t> band;  // straight RGBA, kBandRows rows of `width`

    std::size_t stride() const { return static_cast<std::size_t>(width) * 4; }

    // Draws rows [top, top + kBandRows) of the page; false when cairo cannot.
    bool drawBand(int top) {
        const int rows = std::min(kBandRows, height - top);
        std::fill(band.begin(), band.end(), std::uint8_t{0});
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            band.data(), CAIRO_FORMAT_ARGB32, width, rows, static_cast<int>(stride()));
        cairo_t* cairo = cairo_create(surface);
        cairo_translate(cairo, 0, -top);
        cairo_scale(cairo, scale, scale);
        {
            std::lock_guard lock(popplerMutex());
            poppler_page_render(page, cairo);
        }
        const bool drawn = cairo_status(cairo) == CAIRO_STATUS_SUCCESS;
        cairo_destroy(cairo);
        cairo_surface_flush(surface);
        cairo_surface_destroy(surface);
        // Premultiplied B, G, R, A to straight R, G, B, A.
        for (std::size_t at = 0; at < static_cast<std::size_t>(rows) * stride(); at += 4) {
            std::uint8_t* pixel = band.data() + at;
            const unsigned alpha = pixel[3];
            const auto straight = [alpha](unsigned value) {
                return static_cast<std::uint8_t>(
                    alpha == 0 ? 0 : std::min(255U, (value * 255 + alpha / 2) / alpha));
            };
            const std::uint8_t blue = pixel[0];
            pixel[0] = straight(pixel[2]);
            pixel[1] = straight(pixel[1]);
            pixel[2] = straight(blue);
        }
        bandTop = top;
        bandRows = rows;
        return drawn;
    }
};

int generateRows(VipsRegion* out, void*, void* state, void*, gboolean*) {
    auto& render = *static_cast<PageRender*>(state);
    const VipsRect& area = out->valid;
    std::lock_guard lock(render.mutex);
    for (int y = area.top; y < VIPS_RECT_BOTTOM(&area); ++y) {
        if (y < render.bandTop || y >= render.bandTop + render.bandRows) {
            if (render.cancelled->load()) {
                vips_error("PdfDocument", "%s", "the render was cancelled");
                return -1;
            }
            if (!render.drawBand(y)) {
                vips_error("PdfDocument", "%s", "the page could not be drawn");
                return -1;
            }
        }
        std::memcpy(VIPS_REGION_ADDR(out, area.left, y),
                    render.band.data() +
                        static_cast<std::size_t>(y - render.bandTop) * render.stride() +
                        static_cast<std::size_t>(area.left) * 4,
                    static_cast<std::size_t>(area.width) * 4);
    }
    return 0;
}

}  // namespace

struct PdfDocument::Open {
    PopplerDocument* document = nullptr;
};

PdfDocument::PdfDocument(const std::filesystem::path& file) : _open(std::make_unique<Open>()) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(std::filesystem::absolute(file).c_str(), nullptr, &error);
    if (uri != nullptr) {
        std::lock_guard lock(popplerMutex());
        _open->document = poppler_document_new_from_file(uri, nullptr, &error);
    }
    g_free(uri);
    if (_open->document == nullptr) {
        const std::string reason = error != nullptr ? error->message : "";
        g_clear_error(&error);
        throw ProjectError(reason.empty() ? "The PDF could not be read."
                                          : "The PDF could not be read: " + reason);
    }
}

PdfDocument::~PdfDocument() {
    std::lock_guard lock(popplerMutex());
    g_object_unref(_open->document);
}

int PdfDocument::pageCount() const {
    std::lock_guard lock(popplerMutex());
    return poppler_document_get_n_pages(_open->document);
}

ArtworkInfo PdfDocument::renderPage(int index, const std::filesystem::path& target,
                                    const std::atomic<bool>& cancelled) const {
    vips::ensureStarted();
    PageRender render;
    double widthPoints = 0;
    double heightPoints = 0;
    {
        std::lock_guard lock(popplerMutex());
        render.page = poppler_document_get_page(_open->document, index);
        if (render.page != nullptr) {
            poppler_page_get_size(render.page, &widthPoints, &heightPoints);
        }
    }
    const GObjectRef<PopplerPage> page(render.page);
    if (page.get == nullptr) {
        throw ProjectError("The PDF page " + std::to_string(index + 1) + " could not be read.");
    }
    // At 72 dpi one pixel is one point.
    const double longest = std::max({widthPoints, heightPoints, 1.0});
    const double dpi = std::min(kDpi, 72.0 * kMaxSide / longest);
    render.scale = dpi / 72.0;
    render.width = std::max(1, static_cast<int>(std::lround(widthPoints * render.scale)));
    render.height = std::max(1, static_cast<int>(std::lround(heightPoints * render.scale)));
    render.cancelled = &cancelled;
    render.band.resize(render.stride() * kBandRows);

    vips::Image image;
    *image.out() = vips_image_new();
    const double pixelsPerMillimetre = dpi / 25.4;
    vips_image_init_fields(image.get(), render.width, render.height, 4, VIPS_FORMAT_UCHAR,
                           VIPS_CODING_NONE, VIPS_INTERPRETATION_sRGB, pixelsPerMillimetre,
                           pixelsPerMillimetre);
    if (vips_image_pipelinev(image.get(), VIPS_DEMAND_STYLE_FATSTRIP, nullptr) != 0 ||
        vips_image_generate(image.get(), nullptr, generateRows, nullptr, &render, nullptr) != 0) {
        vips::fail("The PDF page could not be rendered");
    }
    vips::stopWhen(image.get(), cancelled);
    if (vips_pngsave(image.get(), target.c_str(), "strip", TRUE, nullptr) != 0) {
        vips::fail("The rendered PDF page could not be stored", cancelled);
    }
    return ArtworkInfo{"png", render.width, render.height};
}

}  // namespace vesk::engine
