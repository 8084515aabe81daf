// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "project/project_limits.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/engine_error.h"
#include "imaging/artwork_format.h"
#include "imaging/artwork_imaging.h"
#include "imaging/image_library.h"

namespace vesk::engine {

namespace {

// Turns the numeric limits of a project into readable reasons and, where a caller wants it, into
// exceptions. A reason is an empty string while the value is within its limit, and require()
// throws EngineError for a reason that is not empty, so a check is written as one passed to the
// other. checkPages() needs the document alone, while checkWritable() adds what has to be measured
// on disk. The limits are inclusive: a value equal to its limit passes.
std::string over(std::uint64_t value, std::uint64_t limit, const std::string& what,
                 const std::string& unit) {
    if (value <= limit) {
        return {};
    }
    return what + " " + std::to_string(value) + " " + unit + ", more than the " +
           std::to_string(limit) + " a project may have";
}

}  // namespace

std::string ProjectLimits::pagesReason(std::uint64_t count) const {
    if (count <= pages) {
        return {};
    }
    return std::to_string(count) + " pages are more than the " + std::to_string(pages) +
           " a project may have";
}

std::string ProjectLimits::nameReason(std::string_view name) const {
    return over(name.size(), nameBytes, "a name takes", "bytes");
}

std::string ProjectLimits::descriptionReason(std::uint64_t bytes) const {
    return over(bytes, descriptionBytes, "its description takes", "bytes");
}

std::string ProjectLimits::descriptionReason(std::uint64_t bytes, std::uint64_t pageCount) const {
    // One page may take 64 KiB + 64 KiB = 131072 bytes. At 511 pages the sum reaches 32 MiB, so
    // with the default values the flat limit decides from there on. Capping the count at `pages`
    // keeps a huge count from wrapping the product.
    const std::uint64_t most =
        std::min(descriptionBytes,
                 kDescriptionHeadBytes + std::min(pageCount, pages) * kPageDescriptionBytes);
    if (bytes <= most) {
        return {};
    }
    return "its description takes " + std::to_string(bytes) + " bytes, more than the " +
           std::to_string(most) + " a project of " + std::to_string(pageCount) +
           (pageCount == 1 ? " page" : " pages") + " may have";
}

std::string ProjectLimits::previewReason(std::uint64_t bytes) const {
    return over(bytes, previewBytes, "a preview image takes", "bytes");
}

std::string ProjectLimits::artworkReason(std::uint64_t bytes) const {
    return over(bytes, artworkBytes, "the artwork of a page takes", "bytes");
}

std::string ProjectLimits::pixelsReason(std::int64_t width, std::int64_t height) const {
    // The sides come first: once both lie in 1 to 100000, the casts below keep their values and
    // the product fits in 64 bits. 40000 × 40000 passes here but has 1600000000 pixels, which the
    // default pixel limit of 1073741824 refuses.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        return "the artwork of a page is " + std::to_string(width) + " × " +
               std::to_string(height) + " pixels, outside 1 to " + std::to_string(kMaxSide) +
               " a side";
    }
    return over(static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height),
                artworkPixels, "the artwork of a page has", "pixels");
}

std::string ProjectLimits::wholeDecodeReason(const ArtworkInfo& artwork,
                                             const std::filesystem::path& file) const {
    const imaging::ArtworkFormat* format = imaging::artworkFormat(artwork.format);
    // An unknown format gives no reason, so an empty answer does not show that the format is a
    // known one.
    if (format == nullptr) {
        return {};
    }
    const std::uint64_t piece = format->wholeDecodePixels(file, artwork.width, artwork.height);
    if (piece <= wholeDecodePixels) {
        return {};
    }
    const std::string label(format->label);
    // For these formats `piece` counts the pixels of one strip or tile, so a large image passes as
    // long as its pieces are small.
    if (format->decoding == imaging::Decoding::pieces) {
        return label +
               " images are decoded a strip or tile at a time, each whole in one go, so a " +
               "strip or tile may hold up to " + std::to_string(wholeDecodePixels) +
               " pixels and this one's hold " + std::to_string(piece) + "; save it as PNG, or as " +
               label + " in smaller strips or tiles, and import that";
    }
    return label + " images are decoded whole in one go, so they are imported up to " +
           std::to_string(wholeDecodePixels) + " pixels and this one has " + std::to_string(piece) +
           "; save it as PNG or TIFF and import that";
}

std::string ProjectLimits::projectReason(std::uint64_t bytes) const {
    return over(bytes, projectBytes, "its pages and previews take", "bytes");
}

std::string ProjectLimits::projectedReason(std::uint64_t bytes) const {
    return over(bytes, projectBytes, "its pages and previews would take at least", "bytes");
}

void ProjectLimits::require(const std::string& reason, std::string_view what) {
    // The closing full stop is added here, so a reason must come without one.
    if (!reason.empty()) {
        throw EngineError(std::string(what) + ": " + reason + ".");
    }
}

void ProjectLimits::checkPages(const ProjectDocument& document, std::string_view what) const {
    require(pagesReason(document.pages.size()), what);
    require(nameReason(document.name), what);
    for (const ProjectPage& page : document.pages) {
        require(nameReason(page.name), what);
        require(pixelsReason(page.artwork.width, page.artwork.height), what);
    }
}

void ProjectLimits::checkWritable(const ProjectDocument& document, std::uint64_t description,
                                  std::uint64_t previews, std::string_view what) const {
    checkPages(document, what);
    require(descriptionReason(description), what);
    // The previews count towards the total only; the size of a single one is previewReason()'s
    // matter. checkPages() has bounded the number of pages before their files are measured one by
    // one.
    std::uint64_t total = previews;
    for (const ProjectPage& page : document.pages) {
        const std::uint64_t bytes = artworkBytesOf(page);
        require(artworkReason(bytes), what);
        total += bytes;
    }
    require(projectReason(total), what);
}

std::string artworkDecodeRefusal(const std::filesystem::path& file,
                                 std::uint64_t wholeDecodePixels) {
    imaging::requireImageLibrary();
    ArtworkInfo artwork;
    try {
        artwork = ArtworkImaging::probeRaster(file);
    } catch (const EngineError&) {
        return {};
    }
    // Only the decode budget is replaced, since wholeDecodeReason() reads no other limit.
    ProjectLimits limits;
    limits.wholeDecodePixels = wholeDecodePixels;
    const std::string why = limits.wholeDecodeReason(artwork, file);
    return why.empty() ? why : "The artwork cannot be used: " + why + ".";
}

std::uint64_t artworkBytesOf(const ProjectPage& page) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(page.artworkFile, error);
    // Whatever keeps the size from being read is reported as a missing file, not just a file that
    // is gone.
    if (error) {
        throw EngineError("The artwork of page \"" + page.name + "\" is missing.");
    }
    return size;
}

std::uint64_t artworkBytesOf(const std::vector<ProjectPage>& pages) {
    std::uint64_t total = 0;
    for (const ProjectPage& page : pages) {
        // The first page without a readable file ends the sum with an exception; no pages give 0.
        total += artworkBytesOf(page);
    }
    return total;
}

}  // namespace vesk::engine
