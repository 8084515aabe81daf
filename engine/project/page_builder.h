// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "project/project_document.h"
#include "project/project_limits.h"

namespace vesk::engine {

class WorkFolder;

// Makes pages from artwork: copies the artwork into the work folder, checks that it is within
// the project limits and decodes whole, and draws its page-strip thumbnail; the check keeps the
// artwork at the soft proof's size beside it where that spares the proofs a decode. Safe to use
// from several threads at once. Settings are the caller's business: pages come out with none, but
// with the artwork's extent to lay them out by. Work that takes `cancelled` stops within moments
// once it turns true.
class PageBuilder {
public:
    static constexpr int kThumbnailSide = 256;

    PageBuilder(WorkFolder& work, const ProjectLimits& limits) : _work(work), _limits(limits) {}

    // A PNG, JPEG, TIFF or WebP file, kept byte for byte as imported.
    ProjectPage importImage(const std::filesystem::path& source,
                            const std::atomic<bool>& cancelled) const;
    // One page per PDF page, each rendered to PNG. Refused before any page is rendered when a
    // project already holding `pagesHeld` pages could not take them all, and as soon as it is
    // certain that the pages would not fit beside the `bytesHeld` of artwork it holds.
    std::vector<ProjectPage> importPdf(const std::filesystem::path& pdf, std::size_t pagesHeld,
                                       const std::atomic<bool>& cancelled,
                                       std::uint64_t bytesHeld = 0) const;
    // A page read back from a project file or a recovery package, whose artwork file is in
    // place: checks it is the image its description gives and draws its thumbnail. Artwork with
    // an artworkCrc is taken as already checked to decode whole, as is a thumbnailFile already
    // there of the size the artwork's thumbnail has; checked cheaply then: its header, size and
    // limits.
    void adopt(ProjectPage& page, const std::atomic<bool>& cancelled) const;
    // The same for all pages, a few at a time; the failure of the first page that fails is
    // thrown.
    void adoptAll(std::vector<ProjectPage>& pages, const std::atomic<bool>& cancelled) const;

    // Removes the page's working files, what its check kept for the proof too.
    static void discard(const ProjectPage& page);

private:
    // Decodes the artwork whole and draws its thumbnail from that decode, once it passed
    // checkCheaply. Interlaced artwork is replaced by the same picture with its rows in order,
    // which every later read takes a few rows at a time; that file is what is decoded, as it is
    // written.
    void checkArtwork(ProjectPage& page, const std::atomic<bool>& cancelled) const;
    static bool interlaced(const ProjectPage& page);
    // What costs no decoding: the pixel and byte limits and the chunk checksums of a PNG. All
    // that artwork checked before is checked for.
    void checkCheaply(const ProjectPage& page) const;
    // checkArtwork of interlaced artwork: the decode reads the file in order as it is written.
    void putRowsInOrderAndCheck(ProjectPage& page, const std::atomic<bool>& cancelled) const;
    void drawThumbnail(ProjectPage& page, const std::atomic<bool>& cancelled) const;
    // Whether the page's thumbnail file is there and has the size of its artwork's thumbnail.
    static bool thumbnailFits(const ProjectPage& page);
    void storeThumbnail(ProjectPage& page, std::span<const std::uint8_t> png) const;

    WorkFolder& _work;
    const ProjectLimits& _limits;
};

}  // namespace vesk::engine
