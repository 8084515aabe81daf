// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QImage>
#include <QRectF>

#include "quicklook/providers/provider_completion.h"
#include "quicklook/providers/thumbnail_reply.h"

namespace vesk::quicklook {

// Draws a project's stored thumbnail, fitted to the requested size and badged with the icon
// of the application that ships the provider.
class ThumbnailProvider {
public:
    // Asked each time a thumbnail is drawn; a null image leaves the badge out.
    using IconSource = std::function<QImage()>;

    explicit ThumbnailProvider(IconSource iconSource = &ThumbnailProvider::containingAppIcon)
        : _iconSource(std::move(iconSource)) {}

    // Calls `handler` exactly once before returning.
    void provideThumbnail(const ThumbnailRequest& request,
                          const ProviderCompletion<ThumbnailReply>& handler) const;

    // The application's icon installed beside this executable's prefix
    // (<prefix>/share/icons/hicolor/512x512/apps/vesk-studio.png), or a null image.
    static QImage containingAppIcon();

    // `image` fitted into `maximum` without enlarging, each side at least 1, unrounded.
    static QSizeF fittedSize(QSizeF image, QSizeF maximum);
    // Where the badge goes on a thumbnail of `thumbnail` size, in the context's coordinates.
    static QRectF badgeRect(QSizeF thumbnail);

private:
    IconSource _iconSource;
};

}  // namespace vesk::quicklook
