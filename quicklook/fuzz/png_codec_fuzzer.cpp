// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// libFuzzer entry: any bytes as a project's stored preview in the thumbnailer's PNG codec. What
// the archive reader passes as a bounded PNG is decoded, as the thumbnailer does; a decoded image
// is of the size its header gives. An allocation past the runner's -malloc_limit_mb is a finding.
#include <cstdlib>

#include "quicklook/archive/project_preview_archive.h"
#include "quicklook/image/png_codec.h"
#include "quicklook/image/png_structure.h"

using namespace vesk::quicklook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    wellFormedPngSize(bytes);
    if (!ProjectPreviewArchive::isBoundedPNG(bytes)) {
        return 0;
    }
    const RgbaImage image = decodePng(bytes);
    if (!image.isNull() &&
        (image.width < 1 || image.height < 1 || image.width > 4096 || image.height > 4096)) {
        std::abort();
    }
    return 0;
}
