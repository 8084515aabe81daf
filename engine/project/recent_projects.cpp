// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "project/recent_projects.h"

#include <algorithm>
#include <system_error>
#include <toml++/toml.h>

#include "project/file_io.h"
#include "project/project_error.h"
#include "project/project_manifest.h"

namespace vesk::engine {

namespace {

constexpr std::uintmax_t kMaxListBytes = 1ULL << 20;

}  // namespace

RecentProjects::RecentProjects(const std::filesystem::path& userRoot,
                               const std::filesystem::path& cacheRoot)
    : _listFile(userRoot / "recent-projects.toml")
    , _thumbnailFolder(cacheRoot / "recent-thumbnails") {}

std::filesystem::path RecentProjects::thumbnailFor(const std::string& path) const {
    return _thumbnailFolder / (hex64(fnv1a(path)) + ".png");
}

std::vector<RecentProjects::Row> RecentProjects::load() const {
    std::vector<Row> rows;
    std::error_code error;
    if (!std::filesystem::exists(_listFile, error)) {
        return rows;
    }
    try {
        const std::vector<std::uint8_t> bytes = readFileBytes(_listFile, kMaxListBytes);
        const toml::table list = ProjectManifest::parse(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        if (const toml::array* projects = list["projects"].as_array()) {
            for (const toml::node& node : *projects) {
                const toml::table* row = node.as_table();
                const std::string path =
                    row == nullptr ? std::string() : (*row)["path"].value_or<std::string>("");
                if (path.empty() || rows.size() == kLimit ||
                    std::any_of(rows.begin(), rows.end(),
                                [&](const Row& r) { return r.path == path; })) {
                    continue;
                }
                rows.push_back(Row{path, (*row)["name"].value_or<std::string>(""),
                                   (*row)["last_opened_at"].value_or<std::string>("")});
            }
        }
    } catch (const ProjectError&) {
        rows.clear();
    }
    return rows;
}

void RecentProjects::store(const std::vector<Row>& rows) const {
    toml::array projects;
    for (const Row& row : rows) {
        projects.push_back(toml::table{
            {"path", row.path}, {"name", row.name}, {"last_opened_at", row.lastOpenedAt}});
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
        const std::filesystem::path thumbnail = thumbnailFor(row.path);
        const bool hasThumbnail = std::filesystem::is_regular_file(thumbnail, error);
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

void RecentProjects::touch(const std::string& path, const std::string& name,
                           std::span<const std::uint8_t> thumbnailPng,
                           std::chrono::system_clock::time_point when) {
    std::lock_guard lock(_mutex);
    std::vector<Row> rows = load();
    std::erase_if(rows, [&](const Row& row) { return row.path == path; });
    rows.insert(rows.begin(), Row{path, name, iso8601Utc(when)});
    while (rows.size() > kLimit) {
        removeQuietly(thumbnailFor(rows.back().path));
        rows.pop_back();
    }
    if (!thumbnailPng.empty()) {
        std::error_code error;
        std::filesystem::create_directories(_thumbnailFolder, error);
        writeFileAtomically(thumbnailFor(path), thumbnailPng);
    }
    store(rows);
}

bool RecentProjects::remove(const std::string& path) {
    std::lock_guard lock(_mutex);
    std::vector<Row> rows = load();
    if (std::erase_if(rows, [&](const Row& row) { return row.path == path; }) == 0) {
        return false;
    }
    store(rows);
    removeQuietly(thumbnailFor(path));
    return true;
}

void RecentProjects::clear() {
    std::lock_guard lock(_mutex);
    for (const Row& row : load()) {
        removeQuietly(thumbnailFor(row.path));
    }
    store({});
}

}  // namespace vesk::engine
