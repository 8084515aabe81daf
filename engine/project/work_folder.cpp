// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "project/work_folder.h"

#include <string>
#include <system_error>

#include "project/project_error.h"
#include "project/project_uuid.h"

namespace vesk::engine {

WorkFolder::WorkFolder(const std::filesystem::path& cacheRoot)
    : _path(cacheRoot / "work" / newUuid()) {}

WorkFolder::~WorkFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(_path, ignored);
}

void WorkFolder::ensureCreated() {
    std::error_code error;
    std::filesystem::create_directories(_path / "thumbnails", error);
    if (error) {
        throw ProjectError("The working folder could not be created: " + _path.string());
    }
}

std::filesystem::path WorkFolder::newArtworkPath(std::string_view format) {
    ensureCreated();
    return _path / (newUuid() + "." + std::string(artworkExtension(format)));
}

std::filesystem::path WorkFolder::thumbnailPath(const std::filesystem::path& artworkFile,
                                                int revision) {
    ensureCreated();
    return _path / "thumbnails" /
           (artworkFile.stem().string() + "-" + std::to_string(revision) + ".png");
}

std::string_view artworkExtension(std::string_view format) {
    if (format == "jpeg") {
        return "jpg";
    }
    if (format == "tiff") {
        return "tif";
    }
    return format;
}

}  // namespace vesk::engine
