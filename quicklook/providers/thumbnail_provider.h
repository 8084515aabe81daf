// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

#include "quicklook/image/rgba_image.h"
#include "quicklook/providers/provider_completion.h"
#include "quicklook/providers/thumbnail_reply.h"

namespace vesk::quicklook {

// Draws a project's stored thumbnail, fitted to the requested size and badged with the icon
// of the application that ships the provider.
class ThumbnailProvider {
public:
    // Asked each time a thumbnail is drawn, for the icon at the badge's size in pixels; a null
    // image leaves the badge out.
    using IconSource = std::function<RgbaImage(int width, int height)>;

    // A lambda rather than the function's address: a function pointer in a std::function needs
    // the runtime's type information for pointers and functions, more to relocate at each start.
    explicit ThumbnailProvider(IconSource iconSource =
                                   [](int width, int height) {
                                       return containingAppIcon(width, height);
                                   })
        : _iconSource(std::move(iconSource)) {}

    // Calls `handler` exactly once before returning.
    void provideThumbnail(const ThumbnailRequest& request,
                          const ProviderCompletion<ThumbnailReply>& handler) const;

    // The application's icon installed beside this executable's prefix
    // (<prefix>/share/icons/hicolor/512x512/apps/vesk-studio.png) at width x height, or a null
    // image. A file manager starts a process per file: the scaled icon is kept in the user's
    // cache folder (cachedBadge).
    static RgbaImage containingAppIcon(int width, int height);

private:
    IconSource _iconSource;
};

}  // namespace vesk::quicklook
