// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "features/workspace/logic/layout_preview_geometry.h"

namespace vesk::workspace {

// What a press on the selected cell grabs: the cell itself, or one of its edges or corners.
enum class LayoutPreviewHandle {
    move,
    topLeft,
    top,
    topRight,
    left,
    right,
    bottomLeft,
    bottom,
    bottomRight
};

// "move", "topLeft", …
QString layoutPreviewHandleName(LayoutPreviewHandle handle);
bool layoutPreviewHandleIsCorner(LayoutPreviewHandle handle);

struct LayoutPreviewHitArea {
    LayoutPreviewHandle handle;
    QRectF rect;

    bool operator==(const LayoutPreviewHitArea&) const = default;
};

// The hit areas over the selected cell, lowest first: the cell, then corners and edges in
// reading order. Corners are 14 × 14 px, edges 10 px thick and 8 px shy of each corner.
QList<LayoutPreviewHitArea> layoutPreviewHitAreas(const LayoutPreviewGeometry& geometry);
// The topmost handle under `point`, or none.
std::optional<LayoutPreviewHandle> layoutPreviewHitTest(const LayoutPreviewGeometry& geometry,
                                                        QPointF point);

// The artwork's width ÷ height as placed on the sheet, which a locked resize keeps: the source
// image's ratio (inverted when the rotation swaps axes), else the artwork's size, else 1.
double layoutPreviewResizeAspect(const records::LayoutSnapshot& snapshot);

// The rectangle (sheet-relative pixels) after dragging `handle` of `start` by `delta` on a
// sheet of `sheet` pixels. A free resize moves each dragged edge on its own; a locked one keeps
// `aspect` and the opposite corner (or, for an edge, the centre line) in place. Nothing drops
// below 8 px or reaches past the sheet.
QRectF layoutPreviewResize(LayoutPreviewHandle handle, const QRectF& start, QSizeF sheet,
                           QPointF delta, bool keepAspect, double aspect);

// A sheet-relative pixel rectangle kept on the sheet and turned into millimetres.
LayoutPreviewRect layoutPreviewRectOnSheet(const LayoutPreviewGeometry& geometry, QRectF rect);

// One drag over the canvas: a press on a handle arms it, and it starts once the pointer has
// moved 2 px; from then on every move yields the new artwork rectangle. A click that never
// moved that far changes and commits nothing. Presses off the handles are left to the caller
// (they pan the view).
class LayoutPreviewDrag {
public:
    static constexpr double slopPx = 2;

    // Arms a drag when `at` hits a handle of `geometry`; false, and nothing armed, otherwise.
    bool press(QPointF at, const LayoutPreviewGeometry& geometry);
    // The rectangle for the pointer at `at`, measured against the layout as it is now; none
    // while nothing is armed or the pointer is still within the slop.
    std::optional<LayoutPreviewRect> move(QPointF at, const LayoutPreviewGeometry& current);
    // Ends the session (release, cancel or a lost grab): true when a drag had started, so the
    // caller commits exactly once.
    bool release();

    bool isArmed() const { return _session.has_value(); }
    bool isDragging() const { return _session && _session->started; }
    std::optional<LayoutPreviewHandle> handle() const;

private:
    struct Session {
        LayoutPreviewHandle handle;
        QPointF startPosition;
        QRectF startRect;  // cell (0, 0) relative to the sheet's top-left corner
        bool started = false;
    };
    std::optional<Session> _session;
};

}  // namespace vesk::workspace
