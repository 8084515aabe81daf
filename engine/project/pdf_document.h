// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/image_library.h"
#include "project/project_document.h"

namespace vesk::engine {

// A PDF opened once for an import: its pages are counted and rendered from the one open
// document, so an import costs in proportion to its pages. Throws EngineError with a readable
// reason. Pages may be rendered from several threads at once: they are drawn one at a time on
// a thread of the document's own, the rest of a render runs side by side.
class PdfDocument {
public:
    // Rendered pages stay at or below this many pixels a side whatever the page size.
    static constexpr double kMaxSide = 12000.0;
    static constexpr double kDpi = 300.0;
    // A page is drawn once, in strips of at most this many bytes (of at least one row): pages
    // up to A3 at kDpi in one, the largest in a few.
    static constexpr std::size_t kStripBytes = std::size_t{72} << 20;
    // The pages rendered at once wait for each other past this many bytes of drawn strips;
    // strips kept for the next pages are kept only within it, with those in use. Four A4 pages
    // at kDpi (two A3): storing a page takes a few times as long as drawing one, so that many
    // keep the drawing going, and every page more costs its strip in memory.
    static constexpr std::size_t kPixelBudget = std::size_t{144} << 20;

    // Opening reads the file (all of it where it is damaged, to find its objects); it ends within
    // moments once `cancelled` turns true.
    explicit PdfDocument(const std::filesystem::path& file, std::size_t stripBytes = kStripBytes,
                         const std::atomic<bool>& cancelled = imaging::neverStopped());
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;
    ~PdfDocument();

    int pageCount() const;
    // The PNG a page (from 0) is rendered to, without rendering it.
    ArtworkInfo pageArtwork(int index) const;
    struct RenderedPage {
        ArtworkInfo artwork;
        // The page scaled down (never up) to fit thumbnailSide × thumbnailSide, as PNG.
        std::vector<std::uint8_t> thumbnailPng;
    };
    // Renders a page (from 0) at kDpi, or less where a side would pass kMaxSide, to a PNG file
    // that is transparent where the page is empty, and its thumbnail, made from the rows as they
    // are stored. Stops within moments once
    // `cancelled` turns true. `written` hears, every few rows, how many bytes of the file are
    // written; what it throws ends the render.
    RenderedPage renderPage(int index, const std::filesystem::path& target, int thumbnailSide,
                            const std::atomic<bool>& cancelled,
                            const std::function<void(std::uint64_t)>& written = {}) const;

    struct Open;

private:
    std::unique_ptr<Open> _open;
    std::size_t _stripBytes;
};

}  // namespace vesk::engine
