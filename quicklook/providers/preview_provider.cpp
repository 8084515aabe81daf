// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "quicklook/providers/preview_provider.h"

#include "quicklook/archive/project_preview_archive.h"
#include "quicklook/providers/preview_image.h"

namespace vesk::quicklook {

void PreviewProvider::providePreview(const PreviewRequest& request,
                                     const ProviderCompletion<PreviewReply>& handler) const {
    completeOnce(handler, [&] {
        auto bytes =
            ProjectPreviewArchive::readPreview(request.fileUrl, ProjectPreviewArchive::previewName);
        // Decoded only to learn the size, and to refuse bytes that merely look like a PNG.
        const QSizeF size(decodePreviewImage(bytes).size());
        return PreviewReply{"image/png", size, std::move(bytes)};
    });
}

}  // namespace vesk::quicklook
