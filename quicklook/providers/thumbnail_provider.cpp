// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "quicklook/providers/thumbnail_provider.h"

#include "quicklook/archive/project_preview_archive.h"
#include "quicklook/image/app_icon.h"
#include "quicklook/image/badge_cache.h"
#include "quicklook/image/png_codec.h"

namespace vesk::quicklook {

namespace {

// An application icon larger than this is not read: the badge is at most 128 pixels.
constexpr std::uint64_t maxIconBytes = 16u << 20;

}  // namespace

void ThumbnailProvider::provideThumbnail(const ThumbnailRequest& request,
                                         const ProviderCompletion<ThumbnailReply>& handler) const {
    completeOnce(handler, [&] {
        const auto bytes = ProjectPreviewArchive::readPreview(request.fileUrl,
                                                              ProjectPreviewArchive::thumbnailName);
        // Decoded straight to the pixels of the context it is drawn in, by area averaging as the
        // rows arrive: the stored image is never held whole, nor scaled twice.
        SizeF size;
        RgbaImage image = decodeScaledPng(bytes, [&](int width, int height) {
            // The engine writes no pHYs chunk, so one pixel is one point.
            size = fittedThumbnailSize({double(width), double(height)}, request.maximumSize);
            return std::pair(wholePixels(size.width), wholePixels(size.height));
        });
        if (image.isNull()) {
            throw std::system_error(ProjectPreviewArchiveError::invalidPreview);
        }
        return ThumbnailReply(
            size, [image = std::move(image), size, iconSource = _iconSource](RgbaImage& context) {
                drawOver(context, image, {0, 0, double(context.width), double(context.height)});
                // The badge is stretched as the image is, by what rounding did to each side.
                const double scaleX = context.width / size.width;
                const double scaleY = context.height / size.height;
                const RectF badge = thumbnailBadgeRect(size);
                const DeviceRect target{badge.x * scaleX, badge.y * scaleY, badge.width * scaleX,
                                        badge.height * scaleY};
                if (const RgbaImage icon = iconSource ? iconSource(wholePixels(target.width),
                                                                   wholePixels(target.height))
                                                      : RgbaImage();
                    !icon.isNull()) {
                    drawOver(context, icon, target);
                }
                return true;
            });
    });
}

RgbaImage ThumbnailProvider::containingAppIcon(int width, int height) {
    const auto path = installedAppIconPath();
    if (!path) {
        return {};
    }
    return cachedBadge(*path, width, height, badgeCacheFolder(), maxIconBytes,
                       [=](std::span<const std::uint8_t> icon) {
                           return decodeScaledPng(
                               icon, [=](int, int) { return std::pair(width, height); });
                       });
}

}  // namespace vesk::quicklook
