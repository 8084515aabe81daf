// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "project/page_builder.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

#include "project/artwork_imaging.h"
#include "project/file_io.h"
#include "project/pdf_document.h"
#include "project/png_chunk_filter.h"
#include "project/project_error.h"
#include "project/project_uuid.h"
#include "project/vips_support.h"
#include "project/work_folder.h"
#include "text/engine_text.h"

namespace vesk::engine {

namespace {

void requireFile(const std::filesystem::path& file) {
    if (const std::string why = notAFileReason(file); !why.empty()) {
        throw ProjectError(why);
    }
}

// A PNG whose chunk checksums fail is damaged, which says more than the decoder's own words.
std::string damageOf(const std::filesystem::path& file) {
    const std::string why = pngChecksumProblem(file);
    return why.empty() ? why : "The image is damaged: " + why;
}

// The pages of a PDF made at once, each on a thread of its own.
int pdfPagesAtOnce() {
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2U, 8U));
}

std::string sizeText(const ArtworkInfo& artwork) {
    return std::to_string(artwork.width) + " × " + std::to_string(artwork.height);
}

}  // namespace

ProjectPage PageBuilder::importImage(const std::filesystem::path& source,
                                     const std::atomic<bool>& cancelled) const {
    requireFile(source);
    if (const std::string why = damageOf(source); !why.empty()) {
        throw ProjectError(why + ": " + source.filename().string());
    }
    constexpr const char* kRefused = "The artwork cannot be imported";
    // The header and the size first, so artwork over the limits is refused before it is copied.
    const ArtworkInfo probed = ArtworkImaging::probeRaster(source);
    ProjectLimits::require(_limits.pixelsReason(probed.width, probed.height), kRefused);
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(source, error);
    if (error) {
        throw ProjectError("The file could not be read: " + source.string());
    }
    ProjectLimits::require(_limits.artworkReason(bytes), kRefused);
    ProjectPage page;
    page.id = newUuid();
    page.name = displayName(source.stem().string());
    page.artwork = probed;
    page.artworkFile = _work.newArtworkPath(page.artwork.format);
    try {
        std::filesystem::copy_file(source, page.artworkFile, error);
        if (error) {
            throw ProjectError("The file could not be copied into the project: " + source.string() +
                               " (" + error.message() + ")");
        }
        // From here on only the copy counts: it is what the project keeps.
        if (ArtworkImaging::probeRaster(page.artworkFile) != probed) {
            throw ProjectError("The file changed while it was imported: " + source.string());
        }
        checkArtwork(page, cancelled);
        page.extent = ArtworkImaging::extentOf(page.artworkFile, page.artwork);
        drawThumbnail(page, cancelled);
    } catch (...) {
        discard(page);
        throw;
    }
    return page;
}

std::vector<ProjectPage> PageBuilder::importPdf(const std::filesystem::path& pdf,
                                                std::size_t pagesHeld,
                                                const std::atomic<bool>& cancelled) const {
    requireFile(pdf);
    if (ArtworkImaging::detectFormat(pdf) != "pdf") {
        throw ProjectError("The file is not a PDF document: " + pdf.filename().string());
    }
    const PdfDocument document(pdf);
    const int count = document.pageCount();
    if (count < 1) {
        throw ProjectError("The PDF has no pages.");
    }
    ProjectLimits::require(_limits.pagesReason(pagesHeld + static_cast<std::size_t>(count)),
                           "The PDF cannot be imported");
    const std::string stem = displayName(pdf.stem().string());
    std::vector<ProjectPage> pages(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        ProjectPage& page = pages[static_cast<std::size_t>(index)];
        page.id = newUuid();
        page.name = count == 1 ? stem : stem + " (" + std::to_string(index + 1) + ")";
        page.artworkFile = _work.newArtworkPath("png");
    }
    // Storing a page (PNG compression) takes longer than drawing it, which poppler does for one
    // page at a time: so a few pages are made at once. Pages are taken in order and the first
    // failure stops the taking, so the error is the one of the first page that fails.
    std::vector<std::exception_ptr> failures(pages.size());
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    const auto makePages = [&] {
        for (int index = next++; index < count && !failed.load(); index = next++) {
            ProjectPage& page = pages[static_cast<std::size_t>(index)];
            try {
                if (cancelled.load()) {
                    throw ProjectError("The PDF import was cancelled.");
                }
                const PdfDocument::RenderedPage rendered =
                    document.renderPage(index, page.artworkFile, kThumbnailSide, cancelled);
                page.artwork = rendered.artwork;
                // What save and open would refuse is refused here.
                ProjectLimits::require(
                    _limits.pixelsReason(page.artwork.width, page.artwork.height),
                    "The PDF cannot be imported");
                ProjectLimits::require(_limits.artworkReason(artworkBytesOf(page)),
                                       "The PDF cannot be imported");
                // The rendered page keeps its resolution, so it lays out at the PDF page's size.
                page.extent = ArtworkImaging::extentOf(page.artworkFile, page.artwork);
                storeThumbnail(page, rendered.thumbnailPng);
            } catch (...) {
                failures[static_cast<std::size_t>(index)] = std::current_exception();
                failed = true;
            }
        }
    };
    try {
        {
            std::vector<std::jthread> workers;
            const int helpers = std::min(count, pdfPagesAtOnce()) - 1;
            for (int i = 0; i < helpers; ++i) {
                workers.emplace_back(makePages);
            }
            makePages();
        }
        for (const std::exception_ptr& failure : failures) {
            if (failure != nullptr) {
                std::rethrow_exception(failure);
            }
        }
    } catch (...) {
        for (const ProjectPage& page : pages) {
            discard(page);
        }
        throw;
    }
    return pages;
}

void PageBuilder::adopt(ProjectPage& page, const std::atomic<bool>& cancelled) const {
    const ArtworkInfo actual = ArtworkImaging::probeRaster(page.artworkFile);
    if (actual != page.artwork) {
        throw ProjectError("The artwork of page \"" + page.name + "\" is not the " +
                           page.artwork.format + " image of " + sizeText(page.artwork) +
                           " pixels its description gives.");
    }
    checkArtwork(page, cancelled);
    page.extent = ArtworkImaging::extentOf(page.artworkFile, page.artwork);
    drawThumbnail(page, cancelled);
}

void PageBuilder::discard(const ProjectPage& page) {
    removeQuietly(page.artworkFile);
    removeQuietly(page.thumbnailFile);
}

void PageBuilder::checkArtwork(const ProjectPage& page, const std::atomic<bool>& cancelled) const {
    const std::string what = "The artwork of page \"" + page.name + "\" cannot be used";
    ProjectLimits::require(_limits.pixelsReason(page.artwork.width, page.artwork.height), what);
    if (const std::string why = damageOf(page.artworkFile); !why.empty()) {
        throw ProjectError(what + ". " + why + ".");
    }
    ProjectLimits::require(_limits.artworkReason(artworkBytesOf(page)), what);
    ArtworkImaging::verifyDecodes(page.artworkFile, cancelled);
}

void PageBuilder::drawThumbnail(ProjectPage& page, const std::atomic<bool>& cancelled) const {
    storeThumbnail(page, ArtworkImaging::renderPng(page.artworkFile, kThumbnailSide, cancelled));
}

void PageBuilder::storeThumbnail(ProjectPage& page, std::span<const std::uint8_t> png) const {
    const std::filesystem::path target =
        _work.thumbnailPath(page.artworkFile, page.thumbnailRevision);
    writeCacheFile(target, png);
    page.thumbnailFile = target;
}

}  // namespace vesk::engine
