// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QImage>
#include <QString>

#include "records/layout_snapshot.h"

namespace vesk::workspace {

// Which soft-proof planes the canvas draws; the same positions as the preview mode.
enum class LayoutPreviewDisplayMode { color = 0, white = 1, overlay = 2 };

// Everything the layout preview draws, as one value: the page's layout, the soft-proof textures
// and how to show them. Whoever binds the canvas to the models builds a fresh one on every
// change and hands it over; the canvas keeps nothing of the models.
struct LayoutPreviewState {
    records::LayoutSnapshot layout{records::LayoutSnapshot::Values{}};
    // Textures count as the same while they are the same image (QImage::cacheKey), so handing
    // in the current planes again costs no repaint and no comparison of pixels.
    std::optional<QImage> colorImage;
    std::optional<QImage> whiteImage;
    LayoutPreviewDisplayMode displayMode = LayoutPreviewDisplayMode::color;
    // Written at the origin of the metric rulers.
    QString unitLabel = QStringLiteral("mm");
    // The operator's preference, "metric" or "imperial"; anything else follows the layout.
    QString unitSystem;

    // Whether `other` draws the same picture.
    bool drawsLike(const LayoutPreviewState& other) const {
        const auto key = [](const std::optional<QImage>& image) {
            return image ? image->cacheKey() : qint64(-1);
        };
        return layout == other.layout && key(colorImage) == key(other.colorImage) &&
               key(whiteImage) == key(other.whiteImage) && displayMode == other.displayMode &&
               unitLabel == other.unitLabel && unitSystem == other.unitSystem;
    }
};

}  // namespace vesk::workspace
