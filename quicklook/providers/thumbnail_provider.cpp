// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "quicklook/providers/thumbnail_provider.h"

#include <algorithm>

#include <QPainter>

#include "quicklook/archive/project_preview_archive.h"
#include "quicklook/image/app_icon.h"
#include "quicklook/image/thumbnail_geometry.h"
#include "quicklook/providers/preview_image.h"

namespace vesk::quicklook {

namespace {

// Scales with area averaging to the pixels the rectangle covers on the device: drawing a large
// image straight into a small rectangle would sample it and alias.
void drawImageInto(QPainter& painter, const QImage& image, const QRectF& target) {
    const QRectF onDevice = painter.transform().mapRect(target);
    const QSize pixels(std::max(1, qRound(onDevice.width())),
                       std::max(1, qRound(onDevice.height())));
    painter.drawImage(target,
                      image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

}  // namespace

void ThumbnailProvider::provideThumbnail(const ThumbnailRequest& request,
                                         const ProviderCompletion<ThumbnailReply>& handler) const {
    completeOnce(handler, [&] {
        const auto bytes = ProjectPreviewArchive::readPreview(request.fileUrl,
                                                              ProjectPreviewArchive::thumbnailName);
        // The engine writes no pHYs chunk, so one pixel is one point.
        QImage image = decodePreviewImage(bytes);
        if (image.width() <= 0 || image.height() <= 0) {
            throw std::system_error(ProjectPreviewArchiveError::invalidPreview);
        }
        const QSizeF size = fittedSize(QSizeF(image.size()), request.maximumSize);
        return ThumbnailReply(
            size, [image = std::move(image), size, iconSource = _iconSource](QPainter& context) {
                context.save();
                context.setRenderHint(QPainter::SmoothPixmapTransform);
                context.setCompositionMode(QPainter::CompositionMode_SourceOver);
                context.setOpacity(1.0);
                drawImageInto(context, image, QRectF(QPointF(0, 0), size));
                if (const QImage icon = iconSource ? iconSource() : QImage(); !icon.isNull()) {
                    drawImageInto(context, icon, badgeRect(size));
                }
                context.restore();
                return true;
            });
    });
}

QImage ThumbnailProvider::containingAppIcon() {
    const auto icon = installedAppIconPath();
    return icon ? QImage(QString::fromStdString(icon->string()), "PNG") : QImage();
}

QSizeF ThumbnailProvider::fittedSize(QSizeF image, QSizeF maximum) {
    const SizeF size =
        fittedThumbnailSize({image.width(), image.height()}, {maximum.width(), maximum.height()});
    return {size.width, size.height};
}

QRectF ThumbnailProvider::badgeRect(QSizeF thumbnail) {
    const RectF rect = thumbnailBadgeRect({thumbnail.width(), thumbnail.height()});
    return {rect.x, rect.y, rect.width, rect.height};
}

}  // namespace vesk::quicklook
