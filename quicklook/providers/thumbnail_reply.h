// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <filesystem>
#include <functional>

#include "quicklook/image/rgba_image.h"
#include "quicklook/image/thumbnail_geometry.h"

namespace vesk::quicklook {

// A thumbnail wanted for a project file, no larger than `maximumSize` (width and height).
struct ThumbnailRequest {
    std::filesystem::path fileUrl;
    SizeF maximumSize;
};

// A thumbnail of `contextSize` that draws itself later, when its user has a context of that
// size: a canvas of pixels over which the context's coordinates, from (0, 0) at the top left to
// contextSize, are stretched. The thumbnail is made for the canvas context() gives.
class ThumbnailReply {
public:
    using DrawingRoutine = std::function<bool(RgbaImage& context)>;

    ThumbnailReply(SizeF contextSize, DrawingRoutine draw)
        : _contextSize(contextSize), _draw(std::move(draw)) {}

    SizeF contextSize() const { return _contextSize; }
    // A transparent context of contextSize at whole pixels.
    RgbaImage context() const {
        return RgbaImage(wholePixels(_contextSize.width), wholePixels(_contextSize.height));
    }
    // True when the thumbnail was drawn.
    bool draw(RgbaImage& context) const { return _draw(context); }

private:
    SizeF _contextSize;
    DrawingRoutine _draw;
};

}  // namespace vesk::quicklook
