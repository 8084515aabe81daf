// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "project/pdf_document.h"

#include <algorithm>
#include <bit>
#include <cairo.h>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <poppler.h>
#include <vector>

#include "project/project_error.h"
#include "project/vips_support.h"

namespace vesk::engine {

namespace {

// cairo's ARGB32 pixels are native-endian words; the conversion below reads them as bytes.
static_assert(std::endian::native == std::endian::little);

// poppler is not safe to call from several threads at once, also across documents.
std::mutex& popplerMutex() {
    static std::mutex mutex;
    return mutex;
}

// An object of poppler's, let go of under poppler's lock.
template <typename T>
struct PopplerRef {
    explicit PopplerRef(T* object) : get(object) {}
    PopplerRef(const PopplerRef&) = delete;
    PopplerRef& operator=(const PopplerRef&) = delete;
    ~PopplerRef() {
        if (get != nullptr) {
            std::lock_guard lock(popplerMutex());
            g_object_unref(get);
        }
    }
    T* const get;
};

// One page being rendered, drawn once: in strips as tall as the page or as the strip budget
// allows. libvips threads ask for rows a few strips at once at most; a strip is kept until all
// its pixels have been handed out, and each thread turns the pixels it takes to straight RGBA.
struct PageRender {
    // cairo's premultiplied B, G, R, A words of rows [top, top + rows).
    struct Strip {
        int top = 0;
        int rows = 0;
        std::vector<std::uint8_t> pixels;
    };

    PopplerPage* page = nullptr;
    double scale = 1.0;
    int width = 0;
    int height = 0;
    int stripRows = 0;
    const std::atomic<bool>* cancelled = nullptr;

    struct Held {
        std::shared_ptr<const Strip> strip;
        std::size_t pixelsLeft = 0;
    };
    std::mutex mutex;
    std::map<int, Held> held;  // by the strip's index

    std::size_t stride() const { return static_cast<std::size_t>(width) * 4; }

    // The strip holding row y, drawn unless it is held; null when cairo cannot draw it or the
    // render is cancelled (with the reason in libvips' error buffer).
    std::shared_ptr<const Strip> stripAt(int y) {
        std::lock_guard lock(mutex);
        Held& entry = held[y / stripRows];
        if (entry.strip == nullptr) {
            entry.strip = draw(y / stripRows * stripRows);
            entry.pixelsLeft =
                entry.strip == nullptr
                    ? 0
                    : static_cast<std::size_t>(width) * static_cast<std::size_t>(entry.strip->rows);
        }
        return entry.strip;
    }

    // Lets go of a strip once every pixel of it has been taken.
    void handedOut(const Strip& strip, std::size_t pixels) {
        std::lock_guard lock(mutex);
        const auto entry = held.find(strip.top / stripRows);
        if (entry != held.end() && entry->second.strip.get() == &strip) {
            entry->second.pixelsLeft -= std::min(pixels, entry->second.pixelsLeft);
            if (entry->second.pixelsLeft == 0) {
                held.erase(entry);
            }
        }
    }

    std::shared_ptr<const Strip> draw(int top) const {
        if (cancelled->load()) {
            vips_error("PdfDocument", "%s", "the render was cancelled");
            return nullptr;
        }
        auto strip = std::make_shared<Strip>();
        strip->top = top;
        strip->rows = std::min(stripRows, height - top);
        strip->pixels.assign(static_cast<std::size_t>(strip->rows) * stride(), 0);
        cairo_surface_t* surface =
            cairo_image_surface_create_for_data(strip->pixels.data(), CAIRO_FORMAT_ARGB32, width,
                                                strip->rows, static_cast<int>(stride()));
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
        if (!drawn) {
            vips_error("PdfDocument", "%s", "the page could not be drawn");
            return nullptr;
        }
        return strip;
    }
};

// Premultiplied B, G, R, A to straight R, G, B, A.
void straightenRow(const std::uint8_t* from, std::uint8_t* to, int pixels) {
    for (int x = 0; x < pixels; ++x, from += 4, to += 4) {
        const unsigned alpha = from[3];
        const auto straight = [alpha](unsigned value) {
            return static_cast<std::uint8_t>(
                alpha == 0 ? 0 : std::min(255U, (value * 255 + alpha / 2) / alpha));
        };
        to[0] = straight(from[2]);
        to[1] = straight(from[1]);
        to[2] = straight(from[0]);
        to[3] = from[3];
    }
}

int generateRows(VipsRegion* out, void*, void* state, void*, gboolean*) {
    auto& render = *static_cast<PageRender*>(state);
    const VipsRect& area = out->valid;
    for (int y = area.top; y < VIPS_RECT_BOTTOM(&area);) {
        const int first = y;
        const std::shared_ptr<const PageRender::Strip> strip = render.stripAt(y);
        if (strip == nullptr) {
            return -1;
        }
        const int end = std::min(VIPS_RECT_BOTTOM(&area), strip->top + strip->rows);
        for (; y < end; ++y) {
            straightenRow(strip->pixels.data() +
                              static_cast<std::size_t>(y - strip->top) * render.stride() +
                              static_cast<std::size_t>(area.left) * 4,
                          VIPS_REGION_ADDR(out, area.left, y), area.width);
        }
        render.handedOut(
            *strip, static_cast<std::size_t>(area.width) * static_cast<std::size_t>(end - first));
    }
    return 0;
}

}  // namespace

struct PdfDocument::Open {
    PopplerDocument* document = nullptr;

    // The drawn pixels held by the pages being rendered at once.
    std::mutex mutex;
    std::condition_variable released;
    std::size_t bytesHeld = 0;
};

namespace {

// Room in the document's pixel budget for one page's strips, waited for while other pages hold
// it; a page alone always gets it. Throws once `cancelled` turns true while it waits.
class BudgetShare {
public:
    BudgetShare(PdfDocument::Open& open, std::size_t bytes, const std::atomic<bool>& cancelled)
        : _open(open), _bytes(bytes) {
        std::unique_lock lock(_open.mutex);
        while (_open.bytesHeld != 0 && _open.bytesHeld + _bytes > PdfDocument::kPixelBudget) {
            if (cancelled.load()) {
                throw ProjectError("The document load was cancelled.");
            }
            _open.released.wait_for(lock, std::chrono::milliseconds(50));
        }
        _open.bytesHeld += _bytes;
    }
    BudgetShare(const BudgetShare&) = delete;
    BudgetShare& operator=(const BudgetShare&) = delete;
    ~BudgetShare() {
        {
            std::lock_guard lock(_open.mutex);
            _open.bytesHeld -= _bytes;
        }
        _open.released.notify_all();
    }

private:
    PdfDocument::Open& _open;
    std::size_t _bytes;
};

}  // namespace

PdfDocument::PdfDocument(const std::filesystem::path& file, std::size_t stripBytes)
    : _open(std::make_unique<Open>()), _stripBytes(stripBytes) {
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
    const PopplerRef<PopplerPage> page(render.page);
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
    render.stripRows = static_cast<int>(std::clamp<std::size_t>(
        _stripBytes / render.stride(), 1, static_cast<std::size_t>(render.height)));
    // Up to two strips are held while the rows at their seam are taken.
    const BudgetShare share(
        *_open,
        render.stride() * static_cast<std::size_t>(std::min(render.height, 2 * render.stripRows)),
        cancelled);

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
