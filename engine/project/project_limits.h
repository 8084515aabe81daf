// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/decode_budget.h"
#include "project/project_document.h"

namespace vesk::engine {

// What one project may hold. Project files and recovery packages are checked against the same
// limits when they are written and when they are read, so the engine never writes what it would
// refuse to open; imports are refused up front once a page would not fit.
struct ProjectLimits {
    // A project file holds an entry per page and a few more; the project preview readers take
    // at most 4096 entries, so the page limit may be lowered but not raised.
    static constexpr std::uint64_t kMaxPages = 4000;
    static constexpr std::int64_t kMaxSide = 100000;

    std::uint64_t pages = kMaxPages;
    std::uint64_t nameBytes = 1024;                // the project's and each page's name
    std::uint64_t descriptionBytes = 32ULL << 20;  // project.toml, state.toml
    // What a project file's description may take beside its pages, and what each page's row
    // with its settings may take: a name, a few paths and short choices.
    static constexpr std::uint64_t kDescriptionHeadBytes = 64ULL << 10;
    static constexpr std::uint64_t kPageDescriptionBytes = 64ULL << 10;
    std::uint64_t previewBytes = 64ULL << 20;              // each stored preview image
    std::uint64_t artworkBytes = 1ULL << 30;               // each page's artwork file
    std::uint64_t projectBytes = 8ULL << 30;               // artwork and previews together
    std::uint64_t artworkPixels = std::uint64_t{1} << 30;  // width × height of a page's artwork
    // Artwork whose decoder takes it whole, or a TIFF strip or tile, in one call: WebP, and
    // TIFF strips and tiles.
    std::uint64_t wholeDecodePixels = imaging::kWholeDecodePixels;

    // The entries a project file may list: the pages, the description, the previews and the
    // folder entries an archiver may add.
    std::uint64_t entries() const { return pages + 16; }

    // Why a value is over its limit, "" when it is not; each reads on after "…: ".
    std::string pagesReason(std::uint64_t count) const;
    std::string nameReason(std::string_view name) const;
    std::string descriptionReason(std::uint64_t bytes) const;
    // The same for the description of a project file of that many pages.
    std::string descriptionReason(std::uint64_t bytes, std::uint64_t pageCount) const;
    std::string previewReason(std::uint64_t bytes) const;
    std::string artworkReason(std::uint64_t bytes) const;
    std::string pixelsReason(std::int64_t width, std::int64_t height) const;
    // Why artwork of this format and size is not imported although the pixel limit takes it.
    std::string wholeDecodeReason(const ArtworkInfo& artwork,
                                  const std::filesystem::path& file) const;
    std::string projectReason(std::uint64_t bytes) const;
    // The same for a project that will take at least `bytes`, while it is being made.
    std::string projectedReason(std::uint64_t bytes) const;

    // Throws EngineError "<what>: <reason>." when the reason is not empty.
    static void require(const std::string& reason, std::string_view what);

    // The page count, the names and each page's declared size: what can be checked before the
    // description is put together. Throws EngineError beginning with `what`.
    void checkPages(const ProjectDocument& document, std::string_view what) const;
    // Everything a project file or recovery package about to be written is checked for: the
    // above, the description's size, each artwork file and the total with the previews.
    // Throws EngineError beginning with `what`.
    void checkWritable(const ProjectDocument& document, std::uint64_t descriptionBytes,
                       std::uint64_t previewBytes, std::string_view what) const;
};

// Why the artwork file, as its bytes are now, is not decoded for a proof or a print with a budget
// of `wholeDecodePixels` (see wholeDecodeReason): "The artwork cannot be used: <reason>.", or ""
// when it is, or when its header cannot be read, which the decode then reports.
std::string artworkDecodeRefusal(const std::filesystem::path& file,
                                 std::uint64_t wholeDecodePixels);

// The size of a page's artwork file, or of the pages' together; a missing file throws
// EngineError.
std::uint64_t artworkBytesOf(const ProjectPage& page);
std::uint64_t artworkBytesOf(const std::vector<ProjectPage>& pages);

}  // namespace vesk::engine
