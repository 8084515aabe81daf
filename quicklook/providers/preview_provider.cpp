// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "quicklook/providers/preview_provider.h"

#include "quicklook/archive/project_preview_archive.h"
#include "quicklook/image/png_structure.h"

namespace vesk::quicklook {

void PreviewProvider::providePreview(const PreviewRequest& request,
                                     const ProviderCompletion<PreviewReply>& handler) const {
    completeOnce(handler, [&] {
        auto bytes =
            ProjectPreviewArchive::readPreview(request.fileUrl, ProjectPreviewArchive::previewName);
        // Not decoded: the header gives the size, the chunk structure refuses bytes that merely
        // start like a PNG.
        const std::optional<PixelSize> size = wellFormedPngSize(bytes);
        if (!size) {
            throw std::system_error(ProjectPreviewArchiveError::invalidPreview);
        }
        return PreviewReply{"image/png", QSizeF(size->width, size->height), std::move(bytes)};
    });
}

}  // namespace vesk::quicklook
