// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

namespace vesk::quicklook {

struct SizeF {
    double width = 0;
    double height = 0;

    friend bool operator==(SizeF, SizeF) = default;
};

struct RectF {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// `image` fitted into `maximum` without enlarging, each side at least 1, unrounded.
SizeF fittedThumbnailSize(SizeF image, SizeF maximum);
// Where the badge goes on a thumbnail of `thumbnail` size: a square in the bottom right corner.
RectF thumbnailBadgeRect(SizeF thumbnail);
// A length drawn at whole pixels: rounded, at least 1.
int wholePixels(double length);

}  // namespace vesk::quicklook
