// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "project/page_builder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <fcntl.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <zlib.h>

#include "base/engine_error.h"
#include "base/file_io.h"
#include "base/thread_start.h"
#include "base/uuid.h"
#include "imaging/artwork_format.h"
#include "imaging/artwork_imaging.h"
#include "imaging/growing_file.h"
#include "imaging/png_chunk_filter.h"
#include "imaging/png_deinterlacer.h"
#include "project/pdf_document.h"
#include "project/project_archive.h"
#include "project/work_folder.h"
#include "text/engine_text.h"

namespace vesk::engine {

namespace {

void requireFile(const std::filesystem::path& file) {
    if (const std::string why = notAFileReason(file); !why.empty()) {
        throw EngineError(why);
    }
}

// A file to import held to the artwork's byte limit by its size alone.
void requireArtworkSize(const ProjectLimits& limits, const std::filesystem::path& file,
                        std::string_view refused) {
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(file, error);
    if (error) {
        throw EngineError("The file could not be read: " + file.string());
    }
    ProjectLimits::require(limits.artworkReason(bytes), refused);
}

// What `read` answers; where it fails to read the artwork, its reason is followed by the name of
// the file imported, which the operator knows it by (what is read may be its copy).
template <typename Read>
auto namingFile(const std::filesystem::path& source, Read&& read) {
    try {
        return read();
    } catch (const EngineError& error) {
        std::string text = error.what();
        const std::string named = ": " + source.filename().string();
        if (text == kLoadCancelled || text.ends_with(named)) {
            throw;
        }
        if (text.ends_with('.')) {
            text.pop_back();
        }
        throw EngineError(text + named);
    }
}

// A PNG whose chunk checksums fail is damaged, which says more than the decoder's own words.
std::string damageOf(const std::filesystem::path& file) {
    const std::string why = pngChecksumProblem(file);
    return why.empty() ? why : "The image is damaged: " + why;
}

// The pages made at once, each on a thread of its own.
int pagesAtOnce() {
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 2U, 8U));
}

// Thrown into a page's work once another page has failed: that failure is the one to report.
struct OtherPageFailed {};

// Work on each of a number of pages, a few pages at a time. Pages are taken in order and the
// first failure stops the taking, so the error thrown is the one of the first page that fails.
class PageWork {
public:
    explicit PageWork(std::size_t pages) : _failures(pages) {}

    // Ends a page's work early, once another page has failed.
    void stopIfFailed() const {
        if (_failed.load()) {
            throw OtherPageFailed{};
        }
    }

    // Runs make(index) for every page, each index on one thread.
    template <typename Make>
    void run(Make&& make) {
        const int count = static_cast<int>(_failures.size());
        const auto work = [&] {
            for (int index = _next++; index < count && !_failed.load(); index = _next++) {
                try {
                    make(index);
                } catch (const OtherPageFailed&) {
                    return;
                } catch (...) {
                    _failures[static_cast<std::size_t>(index)] = std::current_exception();
                    _failed = true;
                }
            }
        };
        {
            std::vector<std::jthread> workers;
            const int helpers = std::min(count, pagesAtOnce()) - 1;
            for (int i = 0; i < helpers; ++i) {
                workers.emplace_back(work);
            }
            work();
        }
        for (const std::exception_ptr& failure : _failures) {
            if (failure != nullptr) {
                std::rethrow_exception(failure);
            }
        }
    }

private:
    std::vector<std::exception_ptr> _failures;  // each written by the one thread of its page
    std::atomic<int> _next{0};
    std::atomic<bool> _failed{false};
};

std::uint32_t fileCrc(const std::filesystem::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        throw EngineError("The artwork could not be read: " + file.string());
    }
    std::vector<unsigned char> buffer(1 << 20);
    uLong crc = crc32_z(0, nullptr, 0);
    ssize_t got = 0;
    while ((got = ::read(descriptor, buffer.data(), buffer.size())) > 0 ||
           (got < 0 && errno == EINTR)) {
        if (got > 0) {
            crc = crc32_z(crc, buffer.data(), static_cast<z_size_t>(got));
        }
    }
    ::close(descriptor);
    if (got < 0) {
        throw EngineError("The artwork could not be read: " + file.string());
    }
    return static_cast<std::uint32_t>(crc);
}

// The fewest bytes a PDF page's PNG can take: its rows of 8-bit RGBA and their filter bytes,
// deflated no tighter than deflate can (a little over a thousand to one).
std::uint64_t leastPngBytes(const ArtworkInfo& artwork) {
    constexpr std::uint64_t kMostDeflate = 1032;
    const std::uint64_t raw = static_cast<std::uint64_t>(artwork.height) *
                              (static_cast<std::uint64_t>(artwork.width) * 4 + 1);
    return raw / kMostDeflate;
}

std::string unusable(const ProjectPage& page) {
    return "The artwork of page \"" + page.name + "\" cannot be used";
}

// What to report when putting rows in order or the decode behind it failed: the writer's
// failure, which makes the decode fail, unless the decode's own failure stopped it.
[[noreturn]] void rethrowFirstFailure(const std::exception_ptr& writing,
                                      const std::exception_ptr& decoding) {
    if (writing != nullptr) {
        try {
            std::rethrow_exception(writing);
        } catch (const imaging::PngDeinterlaceError& error) {
            if (!error.stopped()) {
                throw EngineError(std::string("The image could not be decoded whole: ") +
                                  error.what() + ".");
            }
            if (decoding == nullptr) {
                throw EngineError(kLoadCancelled);
            }
        }
    }
    std::rethrow_exception(decoding);
}

std::string sizeText(const ArtworkInfo& artwork) {
    return std::to_string(artwork.width) + " × " + std::to_string(artwork.height);
}

}  // namespace

ProjectPage PageBuilder::importImage(const std::filesystem::path& source,
                                     const std::atomic<bool>& cancelled) const {
    requireFile(source);
    constexpr const char* kRefused = "The artwork cannot be imported";
    // The file's size first, then its header, so a file over the limits or of no format taken is
    // refused before more of it is read, let alone copied.
    requireArtworkSize(_limits, source, kRefused);
    if (const std::string why = damageOf(source); !why.empty()) {
        throw EngineError(why + ": " + source.filename().string());
    }
    const ArtworkInfo probed =
        namingFile(source, [&] { return ArtworkImaging::probeRaster(source); });
    ProjectLimits::require(_limits.pixelsReason(probed.width, probed.height), kRefused);
    ProjectLimits::require(_limits.wholeDecodeReason(probed, source), kRefused);
    ProjectPage page;
    page.id = newUuid();
    page.name = displayName(source.stem().string());
    page.artwork = probed;
    page.artworkFile = _work.newArtworkPath(page.artwork.format);
    try {
        std::error_code error;
        std::filesystem::copy_file(source, page.artworkFile, error);
        if (error) {
            throw EngineError("The file could not be copied into the project: " + source.string() +
                              " (" + error.message() + ")");
        }
        // From here on only the copy counts: it is what the project keeps. The source's cheap
        // checks hold for it as long as it is the file probed.
        if (ArtworkImaging::probeRaster(page.artworkFile) != probed) {
            throw EngineError("The file changed while it was imported: " + source.string());
        }
        namingFile(source, [&] { checkArtwork(page, cancelled); });
        page.extent = ArtworkImaging::extentOf(page.artworkFile, page.artwork);
    } catch (...) {
        discard(page);
        throw;
    }
    return page;
}

std::vector<ProjectPage> PageBuilder::importPdf(const std::filesystem::path& pdf,
                                                std::size_t pagesHeld,
                                                const std::atomic<bool>& cancelled,
                                                std::uint64_t bytesHeld) const {
    requireFile(pdf);
    constexpr const char* kRefused = "The PDF cannot be imported";
    // Its size first, as artwork's: poppler reads all of a damaged file to find its objects.
    requireArtworkSize(_limits, pdf, kRefused);
    if (ArtworkImaging::detectFormat(pdf) != imaging::pdfFormat().name) {
        throw EngineError("The file is not a PDF document: " + pdf.filename().string());
    }
    const PdfDocument document(pdf, PdfDocument::kStripBytes, cancelled);
    const int count = document.pageCount();
    if (count < 1) {
        throw EngineError("The PDF has no pages.");
    }
    ProjectLimits::require(_limits.pagesReason(pagesHeld + static_cast<std::size_t>(count)),
                           kRefused);
    // What the project will certainly take: the bytes it holds, and for each page the bytes of
    // its file written so far or the least it can take, whichever is more. Refused the moment
    // that passes the limit, before the first page is rendered where it already does.
    std::vector<std::atomic<std::uint64_t>> certain(static_cast<std::size_t>(count));
    std::atomic<std::uint64_t> projected{bytesHeld};
    const std::string stem = displayName(pdf.stem().string());
    std::vector<ProjectPage> pages(static_cast<std::size_t>(count));
    for (int index = 0; index < count; ++index) {
        ProjectPage& page = pages[static_cast<std::size_t>(index)];
        page.id = newUuid();
        page.name = count == 1 ? stem : stem + " (" + std::to_string(index + 1) + ")";
        page.artworkFile = _work.newArtworkPath(imaging::pngFormat().name);
        const std::uint64_t least = leastPngBytes(document.pageArtwork(index));
        certain[static_cast<std::size_t>(index)] = least;
        projected += least;
    }
    ProjectLimits::require(_limits.projectedReason(projected), kRefused);
    // Storing a page (PNG compression) takes longer than drawing it, which poppler does for one
    // page at a time: so a few pages are made at once.
    PageWork work(pages.size());
    // Each page's slot is written by the one thread making it.
    const auto account = [&](int index, std::uint64_t bytes) {
        std::atomic<std::uint64_t>& slot = certain[static_cast<std::size_t>(index)];
        const std::uint64_t before = slot.load();
        if (bytes > before) {
            slot = bytes;
            projected += bytes - before;
        }
        work.stopIfFailed();
        ProjectLimits::require(_limits.projectedReason(projected), kRefused);
    };
    try {
        work.run([&](int index) {
            ProjectPage& page = pages[static_cast<std::size_t>(index)];
            if (cancelled.load()) {
                throw EngineError("The PDF import was cancelled.");
            }
            const PdfDocument::RenderedPage rendered =
                document.renderPage(index, page.artworkFile, kThumbnailSide, cancelled,
                                    [&](std::uint64_t written) { account(index, written); });
            page.artwork = rendered.artwork;
            // What save and open would refuse is refused here.
            ProjectLimits::require(_limits.pixelsReason(page.artwork.width, page.artwork.height),
                                   kRefused);
            const std::uint64_t bytes = artworkBytesOf(page);
            ProjectLimits::require(_limits.artworkReason(bytes), kRefused);
            account(index, bytes);
            page.artworkCrc = fileCrc(page.artworkFile);
            // The rendered page keeps its resolution, so it lays out at the PDF page's size.
            page.extent = ArtworkImaging::extentOf(page.artworkFile, page.artwork);
            storeThumbnail(page, rendered.thumbnailPng);
        });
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
        throw EngineError("The artwork of page \"" + page.name + "\" is not the " +
                          page.artwork.format + " image of " + sizeText(page.artwork) +
                          " pixels its description gives.");
    }
    checkCheaply(page);
    // Rows out of order are put in order, which makes another file of it: one to check whole.
    const bool checkedBefore = page.artworkCrc && !interlaced(page);
    if (!checkedBefore) {
        // The check draws the thumbnail afresh.
        removeQuietly(page.thumbnailFile);
        page.thumbnailFile.clear();
        checkArtwork(page, cancelled);
        page.extent = ArtworkImaging::extentOf(page.artworkFile, page.artwork);
        return;
    }
    page.extent = ArtworkImaging::extentOf(page.artworkFile, page.artwork);
    if (!thumbnailFits(page)) {
        removeQuietly(page.thumbnailFile);
        drawThumbnail(page, cancelled);
    }
}

void PageBuilder::adoptAll(std::vector<ProjectPage>& pages,
                           const std::atomic<bool>& cancelled) const {
    PageWork work(pages.size());
    work.run([&](int index) {
        if (cancelled.load()) {
            throw EngineError(kProjectLoadCancelled);
        }
        adopt(pages[static_cast<std::size_t>(index)], cancelled);
    });
}

void PageBuilder::discard(const ProjectPage& page) {
    removeQuietly(page.artworkFile);
    removeQuietly(page.thumbnailFile);
    if (page.artworkCrc) {
        removeQuietly(ArtworkImaging::keptProofInputFile(page.artworkFile, *page.artworkCrc));
    }
}

void PageBuilder::checkCheaply(const ProjectPage& page) const {
    const std::string what = unusable(page);
    ProjectLimits::require(_limits.pixelsReason(page.artwork.width, page.artwork.height), what);
    if (const std::string why = damageOf(page.artworkFile); !why.empty()) {
        throw EngineError(what + ". " + why + ".");
    }
    ProjectLimits::require(_limits.artworkReason(artworkBytesOf(page)), what);
    ProjectLimits::require(_limits.wholeDecodeReason(page.artwork, page.artworkFile), what);
}

void PageBuilder::checkArtwork(ProjectPage& page, const std::atomic<bool>& cancelled) const {
    if (interlaced(page)) {
        putRowsInOrderAndCheck(page, cancelled);
        return;
    }
    // One pass over the pixels checks that they decode whole, draws the thumbnail and leaves the
    // page's soft proofs their input, bound to these bytes.
    const std::uint32_t crc = fileCrc(page.artworkFile);
    storeThumbnail(page, ArtworkImaging::decodeWhole(
                             page.artworkFile, kThumbnailSide, cancelled,
                             ArtworkImaging::keptProofInputFile(page.artworkFile, crc)));
    page.artworkCrc = crc;
}

bool PageBuilder::interlaced(const ProjectPage& page) {
    return page.artwork.format == imaging::pngFormat().name &&
           imaging::isInterlacedPng(page.artworkFile);
}

void PageBuilder::putRowsInOrderAndCheck(ProjectPage& page,
                                         const std::atomic<bool>& cancelled) const {
    // Writing the rows in order and decoding them each take one processor for seconds: the
    // decode follows the writer through the file instead of waiting for it to end. The proof
    // input is kept under a name of its own until the file's CRC is known.
    const std::filesystem::path inOrder = _work.newArtworkPath(imaging::pngFormat().name);
    const std::filesystem::path keep =
        inOrder.parent_path() / (inOrder.stem().string() + ".proof-input.v");
    imaging::GrowingFile growing(inOrder);
    std::atomic<bool> decodeFailed{false};
    std::exception_ptr writing;
    const auto write = [&] {
        try {
            imaging::deinterlacePng(
                page.artworkFile, inOrder, _limits.artworkBytes,
                [&] { return cancelled.load() || decodeFailed.load(); },
                [&](std::uint64_t bytes) { growing.grew(bytes); });
            growing.ended(true);
        } catch (...) {
            writing = std::current_exception();
            growing.ended(false);
        }
    };
    std::thread writer;
    try {
        writer = startThread(write);
    } catch (const std::system_error&) {
        write();  // no thread to spare: the decode then reads the file whole
    }
    std::vector<std::uint8_t> thumbnail;
    std::exception_ptr decoding;
    try {
        thumbnail = ArtworkImaging::decodeWhileWritten(growing, kThumbnailSide, cancelled, keep);
    } catch (...) {
        decoding = std::current_exception();
        decodeFailed = true;
    }
    if (writer.joinable()) {
        writer.join();
    }
    if (writing != nullptr || decoding != nullptr) {
        removeQuietly(inOrder);
        removeQuietly(keep);
        rethrowFirstFailure(writing, decoding);
    }
    removeQuietly(page.artworkFile);
    page.artworkFile = inOrder;
    const std::uint32_t crc = fileCrc(inOrder);
    std::error_code error;
    std::filesystem::rename(keep, ArtworkImaging::keptProofInputFile(inOrder, crc), error);
    if (error) {
        removeQuietly(keep);  // none was kept (small artwork), or the proof decodes the artwork
    }
    storeThumbnail(page, thumbnail);
    page.artworkCrc = crc;
}

void PageBuilder::drawThumbnail(ProjectPage& page, const std::atomic<bool>& cancelled) const {
    storeThumbnail(page, ArtworkImaging::renderPng(page.artworkFile, kThumbnailSide, cancelled));
}

bool PageBuilder::thumbnailFits(const ProjectPage& page) {
    if (page.thumbnailFile.empty()) {
        return false;
    }
    std::vector<std::uint8_t> png;
    try {
        png = readFileBytes(page.thumbnailFile, ProjectArchive::kMostPageThumbnailBytes);
    } catch (const EngineError&) {
        return false;
    }
    const auto size = ArtworkImaging::pngSize(png);
    if (!size || pngChunkTypes(png).empty() || page.extent.width < 1 || page.extent.height < 1) {
        return false;
    }
    // Scaled down, never up, to fit the thumbnail's side; the scaler may round either way.
    const double scale =
        std::min(1.0, static_cast<double>(kThumbnailSide) /
                          static_cast<double>(std::max(page.extent.width, page.extent.height)));
    const auto near = [scale](std::uint32_t side, int full) {
        const double expected = std::max(1.0, std::round(full * scale));
        return side >= 1 && side <= kThumbnailSide &&
               std::abs(static_cast<double>(side) - expected) <= 1.0;
    };
    return near(size->first, page.extent.width) && near(size->second, page.extent.height);
}

void PageBuilder::storeThumbnail(ProjectPage& page, std::span<const std::uint8_t> png) const {
    const std::filesystem::path target =
        _work.thumbnailPath(page.artworkFile, page.thumbnailRevision);
    writeCacheFile(target, png);
    page.thumbnailFile = target;
}

}  // namespace vesk::engine
