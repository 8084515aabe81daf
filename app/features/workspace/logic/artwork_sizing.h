// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include "records/layout_snapshot.h"

namespace vesk::workspace {

// A new artwork size: one side alone, or both together when the aspect lock ties them.
struct ArtworkSizeChange {
    std::optional<double> widthMM = std::nullopt;
    std::optional<double> heightMM = std::nullopt;

    bool operator==(const ArtworkSizeChange&) const = default;
};

// The size arithmetic of the layout fields over a layout, in millimetres: how far the artwork
// may grow from where it sits, and what an entered width or height becomes under the aspect
// lock.
class ArtworkSizing {
public:
    explicit ArtworkSizing(records::LayoutSnapshot layout) : _layout(std::move(layout)) {}

    // The room right of and below the artwork's corner, never negative.
    double maxWidthMM() const;
    double maxHeightMM() const;
    // Width ÷ height as placed: the source image's ratio, else the current size's, else 1;
    // inverted while the artwork stands on its side (90° or 270°).
    double aspectRatio() const;

    // An entered side clamped into its room; with the lock the other side follows by the ratio
    // and both are brought back into the room.
    ArtworkSizeChange widthEntered(double widthMM, bool keepAspect) const;
    ArtworkSizeChange heightEntered(double heightMM, bool keepAspect) const;
    // The current width (within its room) at the ratio, the height limited to its room; none
    // when there is no usable ratio or width.
    std::optional<ArtworkSizeChange> withRestoredAspect() const;

private:
    records::LayoutSnapshot _layout;
};

}  // namespace vesk::workspace
