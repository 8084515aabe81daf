// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <filesystem>
#include <functional>

#include <QSizeF>

class QPainter;

namespace vesk::quicklook {

// A thumbnail wanted for a project file, no larger than `maximumSize` (width and height).
struct ThumbnailRequest {
    std::filesystem::path fileUrl;
    QSizeF maximumSize;
};

// A thumbnail of `contextSize` that draws itself later, when its user has a context of that
// size: a QPainter whose logical coordinates run from (0, 0) at the top left to contextSize.
class ThumbnailReply {
public:
    using DrawingRoutine = std::function<bool(QPainter& context)>;

    ThumbnailReply(QSizeF contextSize, DrawingRoutine draw)
        : _contextSize(contextSize), _draw(std::move(draw)) {}

    QSizeF contextSize() const { return _contextSize; }
    // True when the thumbnail was drawn.
    bool draw(QPainter& context) const { return _draw(context); }

private:
    QSizeF _contextSize;
    DrawingRoutine _draw;
};

}  // namespace vesk::quicklook
