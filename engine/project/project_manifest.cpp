// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "project/project_manifest.h"

#include <algorithm>
#include <optional>
#include <set>
#include <sstream>

#include "base/engine_error.h"
#include "base/uuid.h"
#include "imaging/artwork_format.h"
#include "project/stored_settings_toml.h"
#include "project/work_folder.h"
#include "text/engine_text.h"

namespace vesk::engine {

namespace {

// Converts a project document to a TOML table and text, and back again. On the way in, parse()
// turns text into a table and fromToml() checks it field by field while building the document.
// Damage is reported through malformed() and values beyond the limits through
// ProjectLimits::require(), so both reach the caller as EngineError. The checksum and thumbnail
// records are optional: one that cannot be used is dropped and the project still opens. Thumbnail
// records are matched to pages by index, so both directions have to keep the page order.
constexpr const char* kBeyondLimits = "The project cannot be opened";

// Being noreturn, it lets callers use a pointer right after the check that ends here.
[[noreturn]] void malformed(const std::string& what) {
    throw EngineError("The project description is damaged: " + what + ".");
}

std::string requiredText(const toml::table& table, std::string_view key, std::string_view where) {
    // The lookup gives null for a missing key and for a value of another type alike, so a number
    // in place of a text is refused too.
    const auto* value = table.get_as<std::string>(key);
    if (value == nullptr) {
        malformed(std::string(where) + " has no " + std::string(key));
    }
    return value->get();
}

std::string boundedName(const toml::table& table, std::string_view where,
                        const ProjectLimits& limits) {
    const std::string name = requiredText(table, "name", where);
    // The limit is applied to the bytes as stored, before displayName() can change their number.
    ProjectLimits::require(limits.nameReason(name), kBeyondLimits);
    // Names from the file are shown as they come, so they never carry what a display acts on.
    return displayName(name);
}

std::int64_t requiredInteger(const toml::table& table, std::string_view key,
                             std::string_view where) {
    const auto* value = table.get_as<std::int64_t>(key);
    if (value == nullptr) {
        malformed(std::string(where) + " has no valid " + std::string(key));
    }
    return value->get();
}

// An unsigned 32-bit value the description may record; nullopt when it has none or one of
// another kind.
std::optional<std::uint32_t> recordedCrc(const toml::table& row, std::string_view key) {
    const std::optional<std::int64_t> value = row[key].value<std::int64_t>();
    // The range is checked before the cast, which would otherwise turn 4294967296 into 0.
    if (!value || *value < 0 || *value > std::int64_t{UINT32_MAX}) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*value);
}

bool isArtworkFormat(std::string_view format) {
    const imaging::ArtworkFormat* known = imaging::artworkFormat(format);
    // A format can be known to the imaging code without being one that a page may hold.
    return known != nullptr && known->isArtwork();
}

}  // namespace

std::string ProjectManifest::artworkEntry(std::string_view folder, const ProjectPage& page) {
    // The id becomes part of a path, so an id read from a file has to pass isUuid() before it gets
    // here.
    return std::string(folder) + "/" + page.id + "." +
           std::string(artworkExtension(page.artwork.format));
}

toml::table ProjectManifest::toToml(const ProjectDocument& document, std::string_view artworkFolder,
                                    std::span<const PackedThumbnail> thumbnails) {
    toml::array pages;
    for (std::size_t i = 0; i < document.pages.size(); ++i) {
        const ProjectPage& page = document.pages[i];
        toml::table row{
            {"id", page.id},
            {"name", page.name},
            {"artwork", artworkEntry(artworkFolder, page)},
            {"format", page.artwork.format},
            {"width", page.artwork.width},
            {"height", page.artwork.height},
        };
        // A missing checksum is left out rather than written as 0, because 0 is a possible CRC-32.
        // TOML integers are signed 64-bit, hence the widening.
        if (page.artworkCrc) {
            row.insert("crc32", std::int64_t{*page.artworkCrc});
        }
        // The index test covers the default empty span. Size and checksum are written together
        // because packedThumbnails() ignores one without the other.
        if (i < thumbnails.size() && thumbnails[i].bytes > 0) {
            row.insert("thumbnail_bytes", static_cast<std::int64_t>(thumbnails[i].bytes));
            row.insert("thumbnail_crc32", std::int64_t{thumbnails[i].crc});
        }
        row.insert("settings", tomlOf(page.settings));
        pages.push_back(std::move(row));
    }
    return toml::table{
        {"format", kFormat},         {"id", document.id},
        {"name", document.name},     {"active_page", document.activeIndex},
        {"pages", std::move(pages)},
    };
}

ProjectDocument ProjectManifest::fromToml(const toml::table& manifest,
                                          std::string_view artworkFolder,
                                          const ProjectLimits& limits) {
    const std::optional<std::int64_t> format = manifest["format"].value<std::int64_t>();
    // A higher number is tested first to give it its own message. A missing format, one of another
    // type and one below kFormat all fall through to the next check.
    if (format && *format > kFormat) {
        throw EngineError(
            "The project was saved by a newer version of the application and cannot be opened by "
            "this one.");
    }
    if (format != kFormat) {
        malformed("unknown format version");
    }
    ProjectDocument document;
    document.id = requiredText(manifest, "id", "the project");
    if (!isUuid(document.id)) {
        malformed("the project id is not a UUID");
    }
    document.name = boundedName(manifest, "the project", limits);

    const toml::array* pages = manifest["pages"].as_array();
    // A description without a page list is accepted as a project without pages; only a list of the
    // wrong type counts as damage.
    if (pages == nullptr && manifest.contains("pages")) {
        malformed("the page list is not a list");
    }
    if (pages != nullptr) {
        // Checked before the loop, so an oversized list is refused without building a single page.
        ProjectLimits::require(limits.pagesReason(pages->size()), kBeyondLimits);
    }
    std::set<std::string> ids;
    if (pages != nullptr) {
        for (const toml::node& node : *pages) {
            const toml::table* row = node.as_table();
            if (row == nullptr) {
                malformed("a page is not a table");
            }
            ProjectPage page;
            page.id = requiredText(*row, "id", "a page");
            // insert() reports false for an id already in the set. Two pages with the same id and
            // format would share one artwork entry.
            if (!isUuid(page.id) || !ids.insert(page.id).second) {
                malformed("a page id is not a UUID or is used twice");
            }
            page.name = boundedName(*row, "a page", limits);
            page.artwork.format = requiredText(*row, "format", "a page");
            if (!isArtworkFormat(page.artwork.format)) {
                malformed("a page has an unknown artwork format");
            }
            // The declared size is checked before any artwork is unpacked.
            const std::int64_t width = requiredInteger(*row, "width", "a page");
            const std::int64_t height = requiredInteger(*row, "height", "a page");
            // The check runs on the 64-bit values, before they are narrowed to int; a width of
            // 4294967297 could otherwise pass as 1.
            ProjectLimits::require(limits.pixelsReason(width, height), kBeyondLimits);
            page.artwork.width = static_cast<int>(width);
            page.artwork.height = static_cast<int>(height);
            // The recorded path is only compared with the one built from id and format, never used
            // itself. This needs both of them to be set and checked already.
            if (requiredText(*row, "artwork", "a page") != artworkEntry(artworkFolder, page)) {
                malformed("a page names an unexpected artwork entry");
            }
            page.artworkCrc = recordedCrc(*row, "crc32");
            // A page without settings keeps the default StoredSettings.
            if (const toml::node_view settings = (*row)["settings"]) {
                if (!settings.is_table()) {
                    malformed("a page's settings are not a table");
                }
                page.settings = storedSettings(*settings.as_table());
            }
            document.pages.push_back(std::move(page));
        }
    }
    const std::int64_t pageCount = static_cast<std::int64_t>(document.pages.size());
    const std::int64_t active = manifest["active_page"].value_or<std::int64_t>(0);
    // With 3 pages a recorded 7 becomes 2 and a recorded -1 becomes 0; a missing value selects the
    // first page. The empty project needs its own branch, since std::clamp is undefined when the
    // upper bound lies below the lower.
    document.activeIndex =
        pageCount == 0 ? -1 : static_cast<int>(std::clamp<std::int64_t>(active, 0, pageCount - 1));
    return document;
}

std::vector<ProjectManifest::PackedThumbnail> ProjectManifest::packedThumbnails(
    const toml::table& manifest) {
    std::vector<PackedThumbnail> thumbnails;
    const toml::array* pages = manifest["pages"].as_array();
    if (pages == nullptr) {
        return thumbnails;
    }
    for (const toml::node& node : *pages) {
        // Every row adds a record, even one that is not a table, so that index i here stays page i
        // of the document.
        PackedThumbnail thumbnail;
        const toml::table* row = node.as_table();
        const std::optional<std::int64_t> bytes =
            row == nullptr ? std::nullopt : (*row)["thumbnail_bytes"].value<std::int64_t>();
        const std::optional<std::uint32_t> crc =
            row == nullptr ? std::nullopt : recordedCrc(*row, "thumbnail_crc32");
        // Size and checksum must both be usable; otherwise the record keeps its 0 bytes, which
        // stands for no thumbnail.
        if (bytes && *bytes > 0 && crc) {
            thumbnail = {static_cast<std::uint64_t>(*bytes), *crc};
        }
        thumbnails.push_back(thumbnail);
    }
    return thumbnails;
}

toml::table ProjectManifest::parse(std::string_view text) {
    // The parser's own exception is turned into an EngineError, so callers have one type to
    // handle.
    try {
        return toml::parse(text);
    } catch (const toml::parse_error& error) {
        malformed(std::string(error.description()));
    }
}

std::string ProjectManifest::serialize(const toml::table& manifest) {
    std::ostringstream out;
    out << manifest << '\n';
    return out.str();
}

}  // namespace vesk::engine
