// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "project/recent_projects.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <toml++/toml.h>

#include "base/engine_error.h"
#include "base/file_io.h"
#include "project/project_manifest.h"

namespace vesk::engine {

namespace {

// Keeps the recent-project list in a TOML file, newest first, with the thumbnail images in a
// separate cache folder. The public operations take the mutex and read the file afresh through
// load; those that change the list write it back whole through store. A new thumbnail is written
// before the list that names it, and old ones are deleted only after the list has been rewritten.
std::string pathKey(const std::string& path) {
    return hex64(fnv1a(path));
}

// The content key gives a changed picture a new file name, while the same picture for the same
// path keeps its name. The path key keeps the files of different projects apart.
std::string thumbnailName(const std::string& path, std::span<const std::uint8_t> png) {
    const std::string_view bytes(reinterpret_cast<const char*>(png.data()), png.size());
    return pathKey(path) + "-" + hex64(fnv1a(bytes)) + ".png";
}

}  // namespace

RecentProjects::RecentProjects(const std::filesystem::path& userRoot,
                               const std::filesystem::path& cacheRoot)
    : _listFile(userRoot / "recent-projects.toml")
    , _thumbnailFolder(cacheRoot / "recent-thumbnails") {}

std::string RecentProjects::checkedThumbnail(const std::string& path, const std::string& name) {
    // "<path key>-<content key>.png": never a path of its own, so a list edited by hand cannot
    // point anywhere outside the thumbnail folder.
    const std::string prefix = pathKey(path) + "-";
    // Two keys of 16 hex digits, the hyphen and ".png" make 37 characters. With the length fixed,
    // the 16 characters after the prefix are exactly the content key.
    constexpr std::size_t kLength = 16 + 1 + 16 + 4;
    if (name.size() != kLength || !name.starts_with(prefix) || !name.ends_with(".png")) {
        return {};
    }
    const std::string_view content = std::string_view(name).substr(prefix.size(), 16);
    const bool hex = std::all_of(content.begin(), content.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    });
    return hex ? name : std::string();
}

void RecentProjects::removeThumbnail(const Row& row) const {
    if (!row.thumbnail.empty()) {
        removeQuietly(_thumbnailFolder / row.thumbnail);
    }
}

// Takes no lock: callers hold _mutex from here through store, so that no other change slips in
// between. A missing file gives an empty list.
std::vector<RecentProjects::Row> RecentProjects::load() const {
    std::vector<Row> rows;
    std::error_code error;
    if (!std::filesystem::exists(_listFile, error)) {
        return rows;
    }
    try {
        const toml::table list = readTomlFile(_listFile, kMostStoredSettingsBytes);
        if (const toml::array* projects = list["projects"].as_array()) {
            for (const toml::node& node : *projects) {
                const toml::table* row = node.as_table();
                const std::string path =
                    row == nullptr ? std::string() : (*row)["path"].value_or<std::string>("");
                // Skips rows without a path, repeats of a path already taken, and whatever follows
                // once kLimit rows are held; the first row of a path wins. A node that is not a
                // table has an empty path, so `row` is not null below.
                if (path.empty() || rows.size() == kLimit ||
                    std::any_of(rows.begin(), rows.end(),
                                [&](const Row& r) { return r.path == path; })) {
                    continue;
                }
                rows.push_back(
                    Row{path, (*row)["name"].value_or<std::string>(""),
                        (*row)["last_opened_at"].value_or<std::string>(""),
                        checkedThumbnail(path, (*row)["thumbnail"].value_or<std::string>(""))});
            }
        }
    } catch (const std::exception&) {  // a damaged list is none
        // Rows read before the failure go too, so callers see a whole list or an empty one.
        rows.clear();
    }
    return rows;
}

void RecentProjects::store(const std::vector<Row>& rows) const {
    toml::array projects;
    for (const Row& row : rows) {
        projects.push_back(toml::table{{"path", row.path},
                                       {"name", row.name},
                                       {"last_opened_at", row.lastOpenedAt},
                                       {"thumbnail", row.thumbnail}});
    }
    std::error_code error;
    std::filesystem::create_directories(_listFile.parent_path(), error);
    writeFileAtomically(_listFile,
                        ProjectManifest::serialize(toml::table{{"projects", std::move(projects)}}));
}

std::vector<RecentProject> RecentProjects::list() const {
    std::lock_guard lock(_mutex);
    std::vector<RecentProject> projects;
    for (Row& row : load()) {
        std::error_code error;
        // With no thumbnail name this is just the folder, hence the check for an empty name below.
        const std::filesystem::path thumbnail = _thumbnailFolder / row.thumbnail;
        const bool hasThumbnail =
            !row.thumbnail.empty() && std::filesystem::is_regular_file(thumbnail, error);
        // A project whose file is gone stays listed, marked as unavailable. The error code
        // overload answers false instead of throwing, so one unreachable path does not spoil the
        // list.
        const bool available = std::filesystem::is_regular_file(row.path, error);
        projects.push_back(
            RecentProject{std::move(row.path), std::move(row.name), std::move(row.lastOpenedAt),
                          hasThumbnail ? thumbnail.string() : std::string(), available});
    }
    return projects;
}

std::vector<std::string> RecentProjects::paths() const {
    std::lock_guard lock(_mutex);
    std::vector<std::string> paths;
    for (Row& row : load()) {
        paths.push_back(std::move(row.path));
    }
    return paths;
}

// Moves the project to the front, or adds it there, with the new name and time. An empty
// `thumbnailPng` keeps the picture the row already had.
void RecentProjects::touch(const std::string& path, const std::string& name,
                           std::span<const std::uint8_t> thumbnailPng,
                           std::chrono::system_clock::time_point when) {
    std::lock_guard lock(_mutex);
    std::vector<Row> rows = load();
    std::string previous;
    for (const Row& row : rows) {
        if (row.path == path) {
            previous = row.thumbnail;
        }
    }
    std::erase_if(rows, [&](const Row& row) { return row.path == path; });
    std::string thumbnail = previous;
    if (!thumbnailPng.empty()) {
        thumbnail = thumbnailName(path, thumbnailPng);
        std::error_code error;
        std::filesystem::create_directories(_thumbnailFolder, error);
        writeFileAtomically(_thumbnailFolder / thumbnail, thumbnailPng);
    }
    rows.insert(rows.begin(), Row{path, name, iso8601Utc(when), thumbnail});
    std::vector<Row> dropped;
    while (rows.size() > kLimit) {
        dropped.push_back(std::move(rows.back()));
        rows.pop_back();
    }
    // Equal names mean the picture was kept or rewritten with the same bytes, so deleting it would
    // take the file the new row uses. An empty `previous` does no harm, as removeThumbnail skips
    // it.
    if (previous != thumbnail) {
        dropped.push_back(Row{path, {}, {}, previous});
    }
    store(rows);
    // Only once the list no longer names them.
    for (const Row& row : dropped) {
        removeThumbnail(row);
    }
}

bool RecentProjects::remove(const std::string& path) {
    std::lock_guard lock(_mutex);
    std::vector<Row> rows = load();
    const auto found =
        std::find_if(rows.begin(), rows.end(), [&](const Row& row) { return row.path == path; });
    if (found == rows.end()) {
        return false;
    }
    // Copied because erase invalidates `found`, and the thumbnail name is still needed after
    // store.
    const Row removed = *found;
    rows.erase(found);
    store(rows);
    removeThumbnail(removed);
    return true;
}

void RecentProjects::clear() {
    std::lock_guard lock(_mutex);
    // Read before the list is emptied, since the rows are what names the thumbnails to delete.
    const std::vector<Row> rows = load();
    store({});
    for (const Row& row : rows) {
        removeThumbnail(row);
    }
}

}  // namespace vesk::engine
