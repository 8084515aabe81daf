// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "quicklook/image/thumbnail_geometry.h"

#include <algorithm>
#include <cmath>

namespace vesk::quicklook {

SizeF fittedThumbnailSize(SizeF image, SizeF maximum) {
    const double scale = std::min(maximum.width / image.width, maximum.height / image.height);
    // std::max(1.0, x) rather than (x, 1.0): a NaN from a degenerate request becomes 1.
    if (scale > 1) {
        return {std::max(1.0, image.width), std::max(1.0, image.height)};
    }
    return {std::max(1.0, image.width * scale), std::max(1.0, image.height * scale)};
}

RectF thumbnailBadgeRect(SizeF thumbnail) {
    const double shorter = std::min(thumbnail.width, thumbnail.height);
    const double side = std::min(0.3 * shorter, 128.0);
    const double margin = std::max(0.03 * shorter, 1.0);
    // Bottom right: `margin` in from the right and the bottom edge, never left of the origin.
    const double x = std::max(thumbnail.width - side - margin, 0.0);
    return {x, thumbnail.height - margin - side, side, side};
}

int wholePixels(double length) {
    return std::max(1, int(std::lround(length)));
}

}  // namespace vesk::quicklook
