// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <filesystem>
#include <mutex>
#include <string_view>

namespace vesk::engine {

// The controller's own folder under the cache root, <cache root>/work/<session id>: the working
// copies of the open project's artwork and the page thumbnails. Every file name in it is made
// here, never taken from a project file. Removed with everything in it when destroyed; a lock
// file beside it, held while it lives, tells the folders of runs that ended without removing
// theirs, which the next one removes.
class WorkFolder {
public:
    explicit WorkFolder(const std::filesystem::path& cacheRoot);
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    ~WorkFolder();

    const std::filesystem::path& path() const { return _path; }

    // A fresh file name for artwork of the given format ("png", "jpeg", ...); nothing is created.
    std::filesystem::path newArtworkPath(std::string_view format);
    // The thumbnail of the artwork file at the given revision.
    std::filesystem::path thumbnailPath(const std::filesystem::path& artworkFile, int revision);

private:
    void ensureCreated();

    std::filesystem::path _path;
    std::mutex _creating;
    int _lock = -1;  // the descriptor holding the lock once the folder is made; under _creating
};

// The file name extension used for artwork of a format, without the dot.
std::string_view artworkExtension(std::string_view format);

}  // namespace vesk::engine
