// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "project/pdf_document.h"

#include <algorithm>
#include <bit>
#include <cairo.h>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <poppler.h>
#include <sys/mman.h>
#include <thread>
#include <vector>

#include "base/engine_error.h"
#include "base/thread_start.h"
#include "imaging/artwork_format.h"
#include "imaging/artwork_imaging.h"
#include "imaging/image_library.h"
#include "imaging/memory_hints.h"
#include "imaging/png_row_writer.h"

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

// Premultiplied B, G, R, A to straight R, G, B, A, where they lie.
void straighten(std::uint8_t* pixels, std::size_t count) {
    for (std::uint8_t* const end = pixels + count * 4; pixels != end; pixels += 4) {
        const unsigned alpha = pixels[3];
        const std::uint8_t blue = pixels[0];
        const std::uint8_t green = pixels[1];
        const std::uint8_t red = pixels[2];
        // Most of a page is opaque or empty, where there is nothing to divide.
        if (alpha == 255) {
            pixels[0] = red;
            pixels[2] = blue;
        } else if (alpha == 0) {
            pixels[0] = pixels[1] = pixels[2] = 0;
        } else {
            const auto straight = [alpha](unsigned value) {
                return static_cast<std::uint8_t>(std::min(255U, (value * 255 + alpha / 2) / alpha));
            };
            pixels[0] = straight(red);
            pixels[1] = straight(green);
            pixels[2] = straight(blue);
        }
    }
}

// Clear memory for a strip of pixels, in huge pages where the system gives them, mapped a huge
// page larger so that all of it can be.
class StripMemory {
public:
    explicit StripMemory(std::size_t bytes) : _bytes(bytes), _mapped(bytes + imaging::kHugePage) {
        _mapping =
            mmap(nullptr, _mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (_mapping == MAP_FAILED) {
            throw EngineError("The PDF page could not be rendered: out of memory.");
        }
        _pixels = static_cast<std::uint8_t*>(
            imaging::alignedWithin(_mapping, _mapped, imaging::kHugePage).first);
        imaging::adviseHugePages(_pixels, bytes);
    }
    StripMemory(const StripMemory&) = delete;
    StripMemory& operator=(const StripMemory&) = delete;
    ~StripMemory() { munmap(_mapping, _mapped); }

    std::uint8_t* get() const { return _pixels; }
    std::size_t bytes() const { return _bytes; }

private:
    std::size_t _bytes;
    std::size_t _mapped;
    void* _mapping = nullptr;
    std::uint8_t* _pixels = nullptr;
};

// The thread every page of a document is drawn on, one after another. Drawing takes memory of
// its own (a photo decoded whole, its scaled copies) that the allocator keeps for the thread that
// freed it; drawn on whichever thread makes the page, each of those would keep its own.
class DrawingThread {
public:
    DrawingThread() : _thread(startThread([this] { serve(); })) {}
    DrawingThread(const DrawingThread&) = delete;
    DrawingThread& operator=(const DrawingThread&) = delete;
    ~DrawingThread() {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        _thread.join();
    }

    // Runs `draw` there, under poppler's lock, and waits for it.
    void run(const std::function<void()>& draw) {
        std::packaged_task<void()> task([&draw] {
            std::lock_guard lock(popplerMutex());
            draw();
        });
        std::future<void> done = task.get_future();
        {
            std::lock_guard lock(_mutex);
            _tasks.push_back(std::move(task));
        }
        _wake.notify_one();
        done.get();
    }

private:
    void serve() {
        std::unique_lock lock(_mutex);
        while (true) {
            _wake.wait(lock, [&] { return _stopping || !_tasks.empty(); });
            if (_tasks.empty()) {
                return;
            }
            std::packaged_task<void()> task = std::move(_tasks.front());
            _tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::packaged_task<void()>> _tasks;
    bool _stopping = false;
    std::thread _thread;  // last: it starts serving at once
};

// Rows [top, top + rows) of the page at `scale`, as cairo's premultiplied B, G, R, A words, onto
// `pixels`, which are clear.
void drawRows(DrawingThread& drawer, PopplerPage* page, double scale, int top, int width, int rows,
              std::uint8_t* pixels) {
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, width, rows, width * 4);
    cairo_t* cairo = cairo_create(surface);
    cairo_translate(cairo, 0, -top);
    cairo_scale(cairo, scale, scale);
    drawer.run([&] { poppler_page_render(page, cairo); });
    const bool drawn = cairo_status(cairo) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cairo);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (!drawn) {
        throw EngineError("The PDF page could not be rendered: the page could not be drawn.");
    }
}

// Cancels `cancellable` once `stop` reads true, asked every few milliseconds while it lives.
class CancelWhenStopped {
public:
    CancelWhenStopped(GCancellable* cancellable, const std::atomic<bool>& stop)
        : _thread(startThread([this, cancellable, &stop] {
            std::unique_lock lock(_mutex);
            while (
                !_ended.wait_for(lock, std::chrono::milliseconds(20), [this] { return _done; })) {
                if (stop.load()) {
                    g_cancellable_cancel(cancellable);
                    return;
                }
            }
        })) {}
    CancelWhenStopped(const CancelWhenStopped&) = delete;
    CancelWhenStopped& operator=(const CancelWhenStopped&) = delete;
    ~CancelWhenStopped() {
        {
            std::lock_guard lock(_mutex);
            _done = true;
        }
        _ended.notify_all();
        _thread.join();
    }

private:
    std::mutex _mutex;
    std::condition_variable _ended;
    bool _done = false;
    std::thread _thread;  // last: it starts watching at once
};

}  // namespace

struct PdfDocument::Open {
    Open() = default;
    Open(const Open&) = delete;
    Open& operator=(const Open&) = delete;
    ~Open() { g_object_unref(cancellable); }

    PopplerDocument* document = nullptr;
    // What the document's stream reads with.
    GCancellable* const cancellable = g_cancellable_new();
    DrawingThread drawer;

    // The drawn pixels held by the pages being rendered at once.
    std::mutex mutex;
    std::condition_variable released;
    std::size_t bytesHeld = 0;
    // Strips of pages done, kept for the next ones within the budget: memory used again costs
    // far less than fresh memory.
    std::vector<std::unique_ptr<StripMemory>> spareStrips;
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
                throw EngineError(kLoadCancelled);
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

// A clear strip of at least `bytes`: one a page done left where one is large enough, else fresh
// memory (and the spares, too small, go). Kept for the next page when done with while the
// spares and the strips in use stay within the budget.
class BorrowedStrip {
public:
    BorrowedStrip(PdfDocument::Open& open, std::size_t bytes) : _open(open) {
        {
            std::lock_guard lock(_open.mutex);
            auto& spare = _open.spareStrips;
            const auto fits = std::find_if(spare.begin(), spare.end(), [bytes](const auto& strip) {
                return strip->bytes() >= bytes;
            });
            if (fits != spare.end()) {
                _strip = std::move(*fits);
                spare.erase(fits);
            } else {
                spare.clear();
            }
        }
        if (_strip == nullptr) {
            _strip = std::make_unique<StripMemory>(bytes);
        } else {
            std::memset(_strip->get(), 0, bytes);
        }
    }
    BorrowedStrip(const BorrowedStrip&) = delete;
    BorrowedStrip& operator=(const BorrowedStrip&) = delete;
    // Runs while the page's share of the budget, which this strip is, is still held.
    ~BorrowedStrip() {
        std::lock_guard lock(_open.mutex);
        std::size_t held = _open.bytesHeld;
        for (const auto& strip : _open.spareStrips) {
            held += strip->bytes();
        }
        if (held <= PdfDocument::kPixelBudget) {
            _open.spareStrips.push_back(std::move(_strip));
        }
    }

    std::uint8_t* get() const { return _strip->get(); }

private:
    PdfDocument::Open& _open;
    std::unique_ptr<StripMemory> _strip;
};

}  // namespace

PdfDocument::PdfDocument(const std::filesystem::path& file, std::size_t stripBytes,
                         const std::atomic<bool>& cancelled)
    : _open(std::make_unique<Open>()), _stripBytes(stripBytes) {
    // poppler reads the file through a stream whose every read fails once the cancellable is
    // cancelled: its parse, and the rebuilding of a damaged file's cross-references that reads
    // all of it, then end at their next read. (An open from a file name takes no cancellable.)
    GError* error = nullptr;
    {
        const PopplerRef<GFile> opened(g_file_new_for_path(file.c_str()));
        const PopplerRef<GFileInputStream> stream(
            g_file_read(opened.get, _open->cancellable, &error));
        if (stream.get != nullptr) {
            const CancelWhenStopped watch(_open->cancellable, cancelled);
            std::lock_guard lock(popplerMutex());
            _open->document = poppler_document_new_from_stream(G_INPUT_STREAM(stream.get), -1,
                                                               nullptr, _open->cancellable, &error);
        }
    }
    if (_open->document == nullptr) {
        const std::string reason = error != nullptr ? error->message : "";
        g_clear_error(&error);
        if (cancelled.load()) {
            throw EngineError(kLoadCancelled);
        }
        throw EngineError(reason.empty() ? "The PDF could not be read."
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

namespace {

struct PageSize {
    double dpi = 0;
    int width = 0;
    int height = 0;
};

// What a page is rendered at; under poppler's lock.
PageSize sizeOf(PopplerPage* page, int index) {
    if (page == nullptr) {
        throw EngineError("The PDF page " + std::to_string(index + 1) + " could not be read.");
    }
    double widthPoints = 0;
    double heightPoints = 0;
    poppler_page_get_size(page, &widthPoints, &heightPoints);
    // At 72 dpi one pixel is one point.
    const double longest = std::max({widthPoints, heightPoints, 1.0});
    const double dpi = std::min(PdfDocument::kDpi, 72.0 * PdfDocument::kMaxSide / longest);
    const double scale = dpi / 72.0;
    return PageSize{dpi, std::max(1, static_cast<int>(std::lround(widthPoints * scale))),
                    std::max(1, static_cast<int>(std::lround(heightPoints * scale)))};
}

}  // namespace

ArtworkInfo PdfDocument::pageArtwork(int index) const {
    PopplerPage* drawn = nullptr;
    {
        std::lock_guard lock(popplerMutex());
        drawn = poppler_document_get_page(_open->document, index);
    }
    const PopplerRef<PopplerPage> page(drawn);
    std::lock_guard lock(popplerMutex());
    const PageSize size = sizeOf(page.get, index);
    return ArtworkInfo{std::string(imaging::pngFormat().name), size.width, size.height};
}

PdfDocument::RenderedPage PdfDocument::renderPage(
    int index, const std::filesystem::path& target, int thumbnailSide,
    const std::atomic<bool>& cancelled, const std::function<void(std::uint64_t)>& written) const {
    imaging::requireImageLibrary();
    PopplerPage* drawn = nullptr;
    {
        std::lock_guard lock(popplerMutex());
        drawn = poppler_document_get_page(_open->document, index);
    }
    const PopplerRef<PopplerPage> page(drawn);
    const PageSize size = [&] {
        std::lock_guard lock(popplerMutex());
        return sizeOf(page.get, index);
    }();
    const double dpi = size.dpi;
    const int width = size.width;
    const int height = size.height;
    const double scale = dpi / 72.0;
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    const int stripRows = static_cast<int>(
        std::clamp<std::size_t>(_stripBytes / stride, 1, static_cast<std::size_t>(height)));
    const std::size_t stripBytes = stride * static_cast<std::size_t>(stripRows);
    const BudgetShare share(*_open, stripBytes, cancelled);
    const auto stopWhenCancelled = [&cancelled] {
        if (cancelled.load()) {
            throw EngineError(kLoadCancelled);
        }
    };

    try {
        constexpr double kMetresPerInch = 0.0254;
        // Each row stored as its difference from the row above turns a photo's rows to small
        // numbers and flat areas to runs of zeros; deflating those for runs only is several times
        // quicker than a full search and smaller than unfiltered rows deflated the usual way.
        imaging::PngRowWriter png(
            target,
            {.width = width,
             .height = height,
             .channels = 4,
             .filterUp = true,
             .compressionLevel = 1,
             .runLengthOnly = true,
             .pixelsPerMetre = static_cast<std::uint32_t>(std::lround(dpi / kMetresPerInch))});
        const BorrowedStrip strip(*_open, stripBytes);
        // Made from the rows as they are stored, whether the page is drawn whole or in strips.
        ArtworkImaging::RowThumbnail thumbnail(width, height, thumbnailSide);
        for (int top = 0; top < height; top += stripRows) {
            stopWhenCancelled();
            const int rows = std::min(stripRows, height - top);
            if (top != 0) {  // drawn over again
                std::memset(strip.get(), 0, stripBytes);
            }
            drawRows(_open->drawer, page.get, scale, top, width, rows, strip.get());
            // A few rows at a time, each step over them while they are in the cache, and so a
            // cancel is seen within moments.
            constexpr int kRowsAtOnce = 64;
            for (int row = 0; row < rows; row += kRowsAtOnce) {
                stopWhenCancelled();
                const int count = std::min(kRowsAtOnce, rows - row);
                std::uint8_t* const pixels = strip.get() + static_cast<std::size_t>(row) * stride;
                straighten(pixels,
                           static_cast<std::size_t>(width) * static_cast<std::size_t>(count));
                thumbnail.add(pixels, count);
                for (int at = 0; at < count; ++at) {
                    png.row(pixels + static_cast<std::size_t>(at) * stride);
                }
                if (written) {
                    written(png.bytesWritten());
                }
            }
        }
        png.finish();
        return RenderedPage{ArtworkInfo{std::string(imaging::pngFormat().name), width, height},
                            thumbnail.png(cancelled)};
    } catch (const imaging::PngWriteError& error) {
        throw EngineError("The rendered PDF page could not be stored: " + error.reason());
    }
}

}  // namespace vesk::engine
