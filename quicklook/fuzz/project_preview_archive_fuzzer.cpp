// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// libFuzzer entry: any bytes as a project file, both preview names. The reader may refuse them
// with its own error kinds and nothing else; a crash, a sanitizer report, an allocation past
// the -malloc_limit_mb given by the runner or any other exception is a finding.
#include <cstdlib>

#include "quicklook/archive/memory_source.h"
#include "quicklook/archive/project_preview_archive.h"

using namespace vesk::quicklook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    for (const std::string_view name :
         {ProjectPreviewArchive::thumbnailName, ProjectPreviewArchive::previewName}) {
        MemorySource source(bytes);
        try {
            const auto preview = ProjectPreviewArchive::readPreview(source, size, name);
            if (!ProjectPreviewArchive::isBoundedPNG(preview)) {
                std::abort();
            }
        } catch (const std::system_error& error) {
            if (error.code().category() != projectPreviewArchiveCategory()) {
                std::abort();
            }
        }
    }
    return 0;
}
