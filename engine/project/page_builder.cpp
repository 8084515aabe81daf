// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "project/page_builder.h"

#include <system_error>

#include "project/artwork_imaging.h"
#include "project/file_io.h"
#include "project/project_error.h"
#include "project/project_uuid.h"
#include "project/utf8_text.h"
#include "project/work_folder.h"

namespace vesk::engine {

namespace {

void requireFile(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        throw ProjectError("The file does not exist: " + file.string());
    }
}

}  // namespace

ProjectPage PageBuilder::importImage(const std::filesystem::path& source) const {
    requireFile(source);
    ProjectPage page;
    page.id = newUuid();
    page.name = toValidUtf8(source.stem().string());
    page.artwork = ArtworkImaging::probeRaster(source);
    page.artworkFile = _work.newArtworkPath(page.artwork.format);
    try {
        std::error_code error;
        std::filesystem::copy_file(source, page.artworkFile, error);
        if (error) {
            throw ProjectError("The file could not be copied into the project: " + source.string());
        }
        drawThumbnail(page);
    } catch (...) {
        discard(page);
        throw;
    }
    return page;
}

std::vector<ProjectPage> PageBuilder::importPdf(const std::filesystem::path& pdf,
                                                const std::atomic<bool>& cancelled) const {
    requireFile(pdf);
    if (ArtworkImaging::detectFormat(pdf) != "pdf") {
        throw ProjectError("The file is not a PDF document: " + pdf.filename().string());
    }
    const int count = ArtworkImaging::pdfPageCount(pdf);
    if (count < 1) {
        throw ProjectError("The PDF has no pages.");
    }
    const std::string stem = toValidUtf8(pdf.stem().string());
    std::vector<ProjectPage> pages;
    try {
        for (int index = 0; index < count; ++index) {
            if (cancelled.load()) {
                throw ProjectError("The PDF import was cancelled.");
            }
            ProjectPage page;
            page.id = newUuid();
            page.name = count == 1 ? stem : stem + " (" + std::to_string(index + 1) + ")";
            page.artworkFile = _work.newArtworkPath("png");
            pages.push_back(page);
            pages.back().artwork = ArtworkImaging::renderPdfPage(pdf, index, page.artworkFile);
            drawThumbnail(pages.back());
        }
    } catch (...) {
        for (const ProjectPage& page : pages) {
            discard(page);
        }
        throw;
    }
    return pages;
}

void PageBuilder::adopt(ProjectPage& page) const {
    const ArtworkInfo actual = ArtworkImaging::probeRaster(page.artworkFile);
    if (actual.format != page.artwork.format) {
        throw ProjectError("The artwork of page \"" + page.name + "\" is not the " +
                           page.artwork.format + " image its description says.");
    }
    page.artwork = actual;
    drawThumbnail(page);
}

void PageBuilder::discard(const ProjectPage& page) {
    removeQuietly(page.artworkFile);
    removeQuietly(page.thumbnailFile);
}

void PageBuilder::drawThumbnail(ProjectPage& page) const {
    const std::filesystem::path target =
        _work.thumbnailPath(page.artworkFile, page.thumbnailRevision);
    writeFileAtomically(target, ArtworkImaging::renderPng(page.artworkFile, kThumbnailSide));
    page.thumbnailFile = target;
}

}  // namespace vesk::engine
