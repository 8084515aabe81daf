// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <atomic>
#include <filesystem>
#include <vector>

#include "project/project_document.h"

namespace vesk::engine {

class WorkFolder;

// Makes pages from artwork: copies the artwork into the work folder, checks that it decodes and
// draws its page-strip thumbnail. Safe to use from several threads at once. Settings are the
// caller's business: pages come out with none.
class PageBuilder {
public:
    static constexpr int kThumbnailSide = 256;

    explicit PageBuilder(WorkFolder& work) : _work(work) {}

    // A PNG, JPEG, TIFF or WebP file, kept byte for byte as imported.
    ProjectPage importImage(const std::filesystem::path& source) const;
    // One page per PDF page, each rendered to PNG.
    std::vector<ProjectPage> importPdf(const std::filesystem::path& pdf,
                                       const std::atomic<bool>& cancelled) const;
    // A page read back from a project file or a recovery package, whose artwork file is in
    // place: checks it is the format the description gives and draws its thumbnail.
    void adopt(ProjectPage& page) const;

    // Removes the page's working files.
    static void discard(const ProjectPage& page);

private:
    void drawThumbnail(ProjectPage& page) const;

    WorkFolder& _work;
};

}  // namespace vesk::engine
