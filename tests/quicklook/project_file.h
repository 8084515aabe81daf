// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QTemporaryDir>

#include "zip_builder.h"

namespace vesk::quicklook::test {

// Project files written into a folder of their own that goes with the fixture.
class ProjectFiles {
public:
    std::filesystem::path write(const std::string& name, const ZipImage& project) const {
        const std::filesystem::path path = pathOf(name);
        project.writeTo(path);
        return path;
    }
    std::filesystem::path write(const std::string& name, const ZipBuilder& project) const {
        return write(name, project.build());
    }
    std::filesystem::path pathOf(const std::string& name) const {
        return _folder.filePath(QString::fromStdString(name)).toStdString();
    }

private:
    QTemporaryDir _folder;
};

// A project holding the two previews as given; an empty one is left out.
inline ZipBuilder projectWithPreviews(const Bytes& thumbnail, const Bytes& preview) {
    ZipBuilder project;
    project.add("project.toml", bytesOf("[project]\n"));
    if (!thumbnail.empty()) {
        project.add("preview/thumbnail.png", thumbnail);
    }
    if (!preview.empty()) {
        project.add("preview/preview.png", preview);
    }
    return project;
}

}  // namespace vesk::quicklook::test
