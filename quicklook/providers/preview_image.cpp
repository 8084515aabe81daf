// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "quicklook/providers/preview_image.h"

#include <QByteArrayView>

#include "quicklook/archive/project_preview_archive_error.h"

namespace vesk::quicklook {

QImage decodePreviewImage(std::span<const std::uint8_t> bytes) {
    // The view borrows the caller's bytes without a copy; the decoded image holds its own pixels,
    // so the bytes need only outlive this call.
    QImage image = QImage::fromData(
        QByteArrayView(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())),
        "PNG");
    // Qt reports a failed decode as a null image, not an exception; empty input ends here too.
    if (image.isNull()) {
        throw std::system_error(ProjectPreviewArchiveError::invalidPreview);
    }
    return image;
}

}  // namespace vesk::quicklook
