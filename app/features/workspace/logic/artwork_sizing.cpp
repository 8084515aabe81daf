// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/logic/artwork_sizing.h"

#include <algorithm>

#include "core/numbers.h"

namespace vesk::workspace {

namespace {

// Below this a side or a ratio counts as none.
constexpr double kMinimum = 0.01;

// The room comes from maxWidthMM() or maxHeightMM(), which stop at 0, so the lower bound never
// passes the upper one.
double within(double value, double room) {
    return core::clampTolerant(value, 0, room);
}

}  // namespace

double ArtworkSizing::maxWidthMM() const {
    // A corner beyond the page's edge leaves no room: page 210 with x at 250 gives 0, not -40.
    return std::max(0.0, _layout.pageWidthMM() - _layout.imageXMM());
}

double ArtworkSizing::maxHeightMM() const {
    return std::max(0.0, _layout.pageHeightMM() - _layout.imageYMM());
}

double ArtworkSizing::aspectRatio() const {
    const double width = _layout.imageWidthMM();
    const double height = _layout.imageHeightMM();
    double ratio = 1;
    if (_layout.imageSourceAspectRatio() > kMinimum) {
        ratio = _layout.imageSourceAspectRatio();
    } else if (width > kMinimum && height > kMinimum) {
        ratio = width / height;
    }
    // The second remainder brings negative turns into 0..359: -90 stays -90, becomes 270 after
    // adding 360, and so inverts the ratio.
    const qint64 turned = ((_layout.imageRotationDegrees() % 360) + 360) % 360;
    return turned == 90 || turned == 270 ? 1 / ratio : ratio;
}

ArtworkSizeChange ArtworkSizing::widthEntered(double widthMM, bool keepAspect) const {
    const double ratio = aspectRatio();
    const double width = within(widthMM, maxWidthMM());
    // The negated test also catches a NaN ratio; the height then stays unset, which tells the
    // caller to leave it alone.
    if (!keepAspect || !(ratio > kMinimum)) {
        return {.widthMM = width};
    }
    // With ratio 2 and a room of 100 × 40, an entered width of 100 asks for height 50, is cut to
    // 40, and the width is worked back to 80.
    const double height = within(width / ratio, maxHeightMM());
    return {.widthMM = within(ratio * height, maxWidthMM()), .heightMM = height};
}

ArtworkSizeChange ArtworkSizing::heightEntered(double heightMM, bool keepAspect) const {
    const double ratio = aspectRatio();
    const double height = within(heightMM, maxHeightMM());
    if (!keepAspect || !(ratio > kMinimum)) {
        return {.heightMM = height};
    }
    // Here the width limits: ratio 2, room 100 × 80 and height 60 ask for width 120, which becomes
    // 100, and the height follows as 50.
    const double width = within(height * ratio, maxWidthMM());
    return {.widthMM = width, .heightMM = within(width / ratio, maxHeightMM())};
}

std::optional<ArtworkSizeChange> ArtworkSizing::withRestoredAspect() const {
    const double ratio = aspectRatio();
    if (!(ratio > kMinimum) || !(_layout.imageWidthMM() > kMinimum)) {
        return std::nullopt;
    }
    // The width leads and gives way only when its height does not fit: width 90 at ratio 2 in a
    // room of 100 × 40 ends as 80 × 40.
    double width = std::min(_layout.imageWidthMM(), maxWidthMM());
    double height = width / ratio;
    if (height > maxHeightMM()) {
        height = maxHeightMM();
        width = ratio * height;
    }
    return ArtworkSizeChange{.widthMM = width, .heightMM = height};
}

}  // namespace vesk::workspace
