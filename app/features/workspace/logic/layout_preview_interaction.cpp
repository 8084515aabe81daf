// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/logic/layout_preview_interaction.h"

#include <algorithm>
#include <cmath>

namespace vesk::workspace {

namespace {

using H = LayoutPreviewHandle;

// Turns pointer drags on the selected cell into a new artwork rectangle in millimetres. A press is
// hit-tested against the cell's areas and arms a session that holds the pointer position and the
// cell's sheet-relative rectangle. Later moves apply the whole offset since the press to that
// start rectangle, in pixels, then clamp the result to the sheet and convert it. The session is
// the only state; the geometry helpers are pure functions, so a move before a successful press, or
// after release, yields nothing.
constexpr double kSmallestPx = 8;
constexpr double kCornerPx = 14;
constexpr double kEdgeHalfPx = 5;
// A corner square reaches 7 px from its corner and an edge strip starts 8 px from it, which leaves
// a 1 px gap where the cell's own move area answers.
constexpr double kEdgeInsetPx = 8;
// Also the lower bound for usable aspect ratios, which have no unit.
constexpr double kSmallestMM = 0.01;

QRectF square(QPointF centre, double side) {
    return QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
}

// The top and bottom handles answer false here and in hasRight, so a free resize leaves their
// horizontal sides alone; hasTop and hasBottom do the same for left and right.
bool hasLeft(H h) {
    return h == H::topLeft || h == H::left || h == H::bottomLeft;
}
bool hasRight(H h) {
    return h == H::topRight || h == H::right || h == H::bottomRight;
}
bool hasTop(H h) {
    return h == H::topLeft || h == H::top || h == H::topRight;
}
bool hasBottom(H h) {
    return h == H::bottomLeft || h == H::bottom || h == H::bottomRight;
}

// Width and height that keep `aspect` within the largest (maxWidth, maxHeight), the leading
// side as wanted; where the limits conflict the limits win over the exact ratio.
QSizeF limitAspectSize(bool widthLeads, double wantedWidth, double wantedHeight, double maxWidth,
                       double maxHeight, double aspect) {
    // With width leading, a wanted width of 200, limits of 150 × 60 and aspect 2, the size goes
    // from 200 × 100 to 150 × 75 and ends at 120 × 60.
    wantedWidth = std::max(wantedWidth, kSmallestPx);
    wantedHeight = std::max(wantedHeight, kSmallestPx);
    double w = widthLeads ? wantedWidth : wantedHeight * aspect;
    double h = widthLeads ? wantedWidth / aspect : wantedHeight;
    if (w > maxWidth) {
        w = maxWidth;
        h = maxWidth / aspect;
    }
    // Checked after the width because this step only shrinks the width further, so the width limit
    // still holds.
    if (h > maxHeight) {
        h = maxHeight;
        w = maxHeight * aspect;
    }
    // The 8 px floor is restored only where the limit leaves room for it. Scaling the other side
    // along may push that side past its own limit, which the final clamp settles.
    if (w < kSmallestPx && maxWidth >= kSmallestPx) {
        w = kSmallestPx;
        h = kSmallestPx / aspect;
    }
    if (h < kSmallestPx && maxHeight >= kSmallestPx) {
        h = kSmallestPx;
        w = kSmallestPx * aspect;
    }
    // The ratio gives way here. With aspect 4, a leading width of 16 and a maximum width of 20,
    // the height floor asks for 32 × 8 and the result is 20 × 8.
    return {std::max(std::min(maxWidth, kSmallestPx), std::min(maxWidth, w)),
            std::max(std::min(maxHeight, kSmallestPx), std::min(maxHeight, h))};
}

// Coordinates are relative to the sheet, so 0 is its left or top edge. Dragging the left edge of a
// 20..100 span by 200 stops at 92, which keeps 8 px of width.
QRectF freeResize(H handle, const QRectF& start, QSizeF sheet, QPointF delta) {
    double l = start.left();
    double t = start.top();
    double r = start.right();
    double b = start.bottom();
    if (hasLeft(handle)) {
        l = std::max(std::min(r - kSmallestPx, l + delta.x()), 0.0);
    } else if (hasRight(handle)) {
        r = l + std::max(std::min(sheet.width() - l, (r - l) + delta.x()), kSmallestPx);
    }
    if (hasTop(handle)) {
        t = std::max(std::min(b - kSmallestPx, t + delta.y()), 0.0);
    } else if (hasBottom(handle)) {
        b = t + std::max(std::min(sheet.height() - t, (b - t) + delta.y()), kSmallestPx);
    }
    return QRectF(QPointF(l, t), QPointF(r, b));
}

// Each case derives the wanted size from the pointer offset, limits it to the room between the
// fixed corner or side and the sheet's edge, and rebuilds the rectangle from that fixed point.
QRectF lockedResize(H handle, const QRectF& start, QSizeF sheet, QPointF delta, double a) {
    const double l = start.left();
    const double t = start.top();
    const double r = start.right();
    const double b = start.bottom();
    const double dx = delta.x();
    const double dy = delta.y();
    const double sx = sheet.width();
    const double sy = sheet.height();
    // For corners, the axis the pointer moved further along sets the size and the other follows
    // from the ratio; a tie goes to the width.
    const bool widthLeads = std::abs(dx) >= std::abs(dy);
    const auto size = [&](bool leads, double ww, double wh, double mw, double mh) {
        return limitAspectSize(leads, ww, wh, mw, mh, a);
    };
    switch (handle) {
        case H::topLeft: {
            // The bottom-right corner stays, so the room is r by b. A start of 100..200 by
            // 100..150 with aspect 2, dragged by (-40, -10), becomes 140 × 70 with its corner at
            // (60, 80).
            const QSizeF s = size(widthLeads, r - l - dx, b - t - dy, r, b);
            return QRectF(QPointF(r - s.width(), b - s.height()), QPointF(r, b));
        }
        case H::topRight: {
            const QSizeF s = size(widthLeads, r - l + dx, b - t - dy, sx - l, b);
            return QRectF(QPointF(l, b - s.height()), QPointF(l + s.width(), b));
        }
        case H::bottomLeft: {
            const QSizeF s = size(widthLeads, r - l - dx, b - t + dy, r, sy - t);
            return QRectF(QPointF(r - s.width(), t), QPointF(r, t + s.height()));
        }
        case H::bottomRight: {
            const QSizeF s = size(widthLeads, r - l + dx, b - t + dy, sx - l, sy - t);
            return QRectF(QPointF(l, t), QPointF(l + s.width(), t + s.height()));
        }
        case H::left:
        case H::right: {
            // The height follows about the centre line, as far as the nearer sheet edge allows.
            const double cy = t + (b - t) / 2;
            // Growth is symmetric about the centre line, so the nearer edge counts twice: a centre
            // at 100 on a 500 px sheet allows a height of 200.
            const double maxHeight = std::max(2 * std::min(cy, sy - cy), kSmallestPx);
            const bool left = handle == H::left;
            const double maxWidth = std::min(left ? r : sx - l, maxHeight * a);
            // The width leads whatever the pointer does vertically; dy has no effect on the side
            // handles.
            const QSizeF s = size(true, left ? r - l - dx : r - l + dx, b - t, maxWidth, maxHeight);
            const double x0 = left ? r - s.width() : l;
            return QRectF(x0, cy - s.height() / 2, s.width(), s.height());
        }
        case H::top:
        case H::bottom: {
            const double cx = l + (r - l) / 2;
            const double maxWidth = std::max(2 * std::min(cx, sx - cx), kSmallestPx);
            const bool top = handle == H::top;
            // The height limit also respects the width that would follow from it, so both sides
            // reach their limits together.
            const double maxHeight = std::min(top ? b : sy - t, maxWidth / a);
            const QSizeF s = size(false, r - l, top ? b - t - dy : b - t + dy, maxWidth, maxHeight);
            const double y0 = top ? b - s.height() : t;
            return QRectF(cx - s.width() / 2, y0, s.width(), s.height());
        }
        case H::move:
            break;
    }
    return start;
}

}  // namespace

QString layoutPreviewHandleName(LayoutPreviewHandle handle) {
    switch (handle) {
        case H::move:
            return QStringLiteral("move");
        case H::topLeft:
            return QStringLiteral("topLeft");
        case H::top:
            return QStringLiteral("top");
        case H::topRight:
            return QStringLiteral("topRight");
        case H::left:
            return QStringLiteral("left");
        case H::right:
            return QStringLiteral("right");
        case H::bottomLeft:
            return QStringLiteral("bottomLeft");
        case H::bottom:
            return QStringLiteral("bottom");
        case H::bottomRight:
            return QStringLiteral("bottomRight");
    }
    return {};
}

bool layoutPreviewHandleIsCorner(LayoutPreviewHandle handle) {
    return handle == H::topLeft || handle == H::topRight || handle == H::bottomLeft ||
           handle == H::bottomRight;
}

QList<LayoutPreviewHitArea> layoutPreviewHitAreas(const LayoutPreviewGeometry& geometry) {
    // The comparisons are negated so that NaN also ends here and gives no hit areas.
    if (!(geometry.cellWidthMM() > kSmallestMM) || !(geometry.cellHeightMM() > kSmallestMM) ||
        !(geometry.scale() > 0)) {
        return {};
    }
    // This is the rectangle as drawn, mirroring included, so the left handle is the left side on
    // the canvas in either orientation.
    const QRectF cell = geometry.selectedRect();
    const double l = cell.left();
    const double t = cell.top();
    const double r = cell.right();
    const double b = cell.bottom();
    // A cell narrower than 16 px gets edge strips of zero length, which the half-open hit test
    // cannot match.
    const double across = std::max(r - l - 2 * kEdgeInsetPx, 0.0);
    const double down = std::max(b - t - 2 * kEdgeInsetPx, 0.0);
    const auto horizontalEdge = [&](double y) {
        return QRectF(l + kEdgeInsetPx, y - kEdgeHalfPx, across, 2 * kEdgeHalfPx);
    };
    const auto verticalEdge = [&](double x) {
        return QRectF(x - kEdgeHalfPx, t + kEdgeInsetPx, 2 * kEdgeHalfPx, down);
    };
    // The order decides who wins where areas overlap: later entries lie on top. On a 12 px cell
    // the 14 px corner squares overlap, and the bottom-right one is found first.
    return {
        {H::move, cell},
        {H::topLeft, square({l, t}, kCornerPx)},
        {H::top, horizontalEdge(t)},
        {H::topRight, square({r, t}, kCornerPx)},
        {H::left, verticalEdge(l)},
        {H::right, verticalEdge(r)},
        {H::bottomLeft, square({l, b}, kCornerPx)},
        {H::bottom, horizontalEdge(b)},
        {H::bottomRight, square({r, b}, kCornerPx)},
    };
}

std::optional<LayoutPreviewHandle> layoutPreviewHitTest(const LayoutPreviewGeometry& geometry,
                                                        QPointF point) {
    const QList<LayoutPreviewHitArea> areas = layoutPreviewHitAreas(geometry);
    // Walks backwards to meet the topmost area first; the cell itself comes last and catches what
    // no corner or edge claimed.
    for (auto area = areas.crbegin(); area != areas.crend(); ++area) {
        // Half-open, so two areas that meet never both claim the seam.
        const QRectF& r = area->rect;
        if (point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() &&
            point.y() < r.bottom()) {
            return area->handle;
        }
    }
    return std::nullopt;
}

double layoutPreviewResizeAspect(const records::LayoutSnapshot& snapshot) {
    const double source = snapshot.imageSourceAspectRatio();
    if (std::isfinite(source) && source > kSmallestMM) {
        // A source ratio of 1.5 turned by 90 degrees gives about 0.667. The size fallback below is
        // divided as it stands, without looking at the rotation.
        return layoutPreviewRotationSwapsAxes(snapshot.imageRotationDegrees()) ? 1 / source
                                                                               : source;
    }
    const double w = snapshot.imageWidthMM();
    const double h = snapshot.imageHeightMM();
    if (std::isfinite(w) && std::isfinite(h) && w > kSmallestMM && h > kSmallestMM) {
        return w / h;
    }
    return 1;
}

QRectF layoutPreviewResize(LayoutPreviewHandle handle, const QRectF& start, QSizeF sheet,
                           QPointF delta, bool keepAspect, double aspect) {
    if (handle == H::move) {
        return start;
    }
    // An aspect of 0.01 or less, or NaN, fails this test and resizes freely even when the ratio
    // should be kept, since lockedResize divides by it.
    if (keepAspect && aspect > kSmallestMM) {
        return lockedResize(handle, start, sheet, delta, aspect);
    }
    return freeResize(handle, start, sheet, delta);
}

LayoutPreviewRect layoutPreviewRectOnSheet(const LayoutPreviewGeometry& geometry, QRectF rect) {
    const double sx = geometry.sheetRect().width();
    const double sy = geometry.sheetRect().height();
    const double s = geometry.scale();
    // The size is limited before the position, because the furthest left and top depend on it: on
    // a 400 px sheet, a 100 px wide rectangle at 380 is put back to 300.
    const double width = std::max(std::min(rect.width(), std::max(sx, kSmallestPx)), kSmallestPx);
    const double height = std::max(std::min(rect.height(), std::max(sy, kSmallestPx)), kSmallestPx);
    const double left = std::max(std::min(rect.left(), std::max(sx - width, 0.0)), 0.0);
    const double top = std::max(std::min(rect.top(), std::max(sy - height, 0.0)), 0.0);
    // Mirrored, the layout's x counts from the canvas sheet's right edge. With a 400 px sheet,
    // left 50, width 100 and scale 2 this gives 125 mm, against 25 mm unmirrored.
    const double x = geometry.mirrored() ? (sx - left - width) / s : left / s;
    return {std::max(x, 0.0), std::max(top / s, 0.0), std::max(width / s, kSmallestMM),
            std::max(height / s, kSmallestMM)};
}

bool LayoutPreviewDrag::press(QPointF at, const LayoutPreviewGeometry& geometry) {
    // Dropped before the hit test, so a press that misses also ends an earlier session.
    _session.reset();
    const std::optional<LayoutPreviewHandle> handle = layoutPreviewHitTest(geometry, at);
    if (!handle) {
        return false;
    }
    // Stored relative to the sheet's corner, so the start rectangle does not depend on where the
    // sheet sits on the canvas.
    _session =
        Session{*handle, at, geometry.selectedRect().translated(-geometry.sheetRect().topLeft())};
    return true;
}

std::optional<LayoutPreviewRect> LayoutPreviewDrag::move(QPointF at,
                                                         const LayoutPreviewGeometry& current) {
    if (!_session) {
        return std::nullopt;
    }
    // Measured from the press and not from the previous event, so clamped or rounded results do
    // not build up over a drag.
    const QPointF delta = at - _session->startPosition;
    if (!_session->started) {
        // An offset of (1, 1) is about 1.41 px and is ignored; exactly 2 px starts the drag. Once
        // started, it keeps reporting rectangles even when the pointer returns to where it was
        // pressed.
        if (std::hypot(delta.x(), delta.y()) < slopPx) {
            return std::nullopt;
        }
        _session->started = true;
    }
    const QRectF& start = _session->startRect;
    const QRectF moved =
        _session->handle == H::move
            ? start.translated(delta)
            : layoutPreviewResize(_session->handle, start, current.sheetRect().size(), delta,
                                  current.snapshot().keepAspectRatio(),
                                  layoutPreviewResizeAspect(current.snapshot()));
    return layoutPreviewRectOnSheet(current, moved);
}

bool LayoutPreviewDrag::release() {
    // Read before the reset, which would make isDragging() false.
    const bool started = isDragging();
    _session.reset();
    return started;
}

std::optional<LayoutPreviewHandle> LayoutPreviewDrag::handle() const {
    return _session ? std::optional(_session->handle) : std::nullopt;
}

}  // namespace vesk::workspace
