// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace vesk::engine {

struct RecentProject {
    std::string path;
    std::string name;
    std::string lastOpenedAt;   // ISO-8601, UTC
    std::string thumbnailPath;  // "" when there is none
    bool available = false;     // the project file is there now

    bool operator==(const RecentProject&) const = default;
};

// The recently opened and saved projects, newest first, kept in
// <user root>/recent-projects.toml; each one's thumbnail is a copy of the project's stored
// thumbnail under <cache root>/recent-thumbnails, named after the project's path and the image's
// content, so a saved change shows under a new name and nobody's cached picture of the old one
// stands in for it. A damaged list reads as empty.
class RecentProjects {
public:
    static constexpr std::size_t kLimit = 20;

    RecentProjects(const std::filesystem::path& userRoot, const std::filesystem::path& cacheRoot);

    std::vector<RecentProject> list() const;
    std::vector<std::string> paths() const;

    // Puts the project first; an empty thumbnail keeps the one already stored.
    void touch(const std::string& path, const std::string& name,
               std::span<const std::uint8_t> thumbnailPng,
               std::chrono::system_clock::time_point when);
    // False when the path was not listed.
    bool remove(const std::string& path);
    void clear();

private:
    struct Row {
        std::string path;
        std::string name;
        std::string lastOpenedAt;
        std::string thumbnail;  // file name in the thumbnail folder; "" when none
    };

    std::vector<Row> load() const;
    void store(const std::vector<Row>& rows) const;
    // The stored name when it is one this list could have written for the path, else "".
    static std::string checkedThumbnail(const std::string& path, const std::string& name);
    void removeThumbnail(const Row& row) const;

    std::filesystem::path _listFile;
    std::filesystem::path _thumbnailFolder;
    mutable std::mutex _mutex;
};

}  // namespace vesk::engine
