// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>

#include "project/project_document.h"

namespace vesk::engine {

// A PDF opened once for an import: its pages are counted and rendered from the one open
// document, so an import costs in proportion to its pages. Throws ProjectError with a readable
// reason. One document is used by one thread at a time.
class PdfDocument {
public:
    // Rendered pages stay at or below this many pixels a side whatever the page size.
    static constexpr double kMaxSide = 12000.0;
    static constexpr double kDpi = 300.0;

    explicit PdfDocument(const std::filesystem::path& file);
    PdfDocument(const PdfDocument&) = delete;
    PdfDocument& operator=(const PdfDocument&) = delete;
    ~PdfDocument();

    int pageCount() const;
    // Renders a page (from 0) at kDpi, or less where a side would pass kMaxSide, to a PNG file
    // that is transparent where the page is empty. Stops within moments once `cancelled` turns
    // true.
    ArtworkInfo renderPage(int index, const std::filesystem::path& target,
                           const std::atomic<bool>& cancelled) const;

private:
    struct Open;
    std::unique_ptr<Open> _open;
};

}  // namespace vesk::engine
