// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "quicklook/providers/thumbnail_provider.h"

#include <algorithm>

#include <QPainter>

#include "quicklook/archive/project_preview_archive.h"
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
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    const auto icon =
        executable.parent_path().parent_path() / "share/icons/hicolor/512x512/apps/vesk-studio.png";
    return QImage(QString::fromStdString(icon.string()), "PNG");
}

QSizeF ThumbnailProvider::fittedSize(QSizeF image, QSizeF maximum) {
    const qreal scale =
        std::min(maximum.width() / image.width(), maximum.height() / image.height());
    // std::max(1.0, x) rather than (x, 1.0): a NaN from a degenerate request becomes 1.
    if (scale > 1) {
        return {std::max(1.0, image.width()), std::max(1.0, image.height())};
    }
    return {std::max(1.0, image.width() * scale), std::max(1.0, image.height() * scale)};
}

QRectF ThumbnailProvider::badgeRect(QSizeF thumbnail) {
    const qreal shorter = std::min(thumbnail.width(), thumbnail.height());
    const qreal side = std::min(0.3 * shorter, 128.0);
    const qreal margin = std::max(0.03 * shorter, 1.0);
    // Bottom right: `margin` in from the right and the bottom edge, never left of the origin.
    const qreal x = std::max(thumbnail.width() - side - margin, 0.0);
    return {x, thumbnail.height() - margin - side, side, side};
}

}  // namespace vesk::quicklook
