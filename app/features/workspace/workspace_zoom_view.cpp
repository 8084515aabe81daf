// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/workspace_zoom_view.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QWheelEvent>

#include "features/workspace/layout_preview_canvas.h"
#include "features/workspace/logic/layout_preview_geometry.h"
#include "features/workspace/logic/layout_preview_interaction.h"

namespace vesk::workspace {

namespace {

// One notch of a mouse wheel (120 eighths of a degree) zooms by about a fifth.
constexpr double kZoomPerEighth = 1.0015;

}  // namespace

// The canvas is a child that covers the whole view, so mouse events reach it first; the event
// filter lets the view claim a drag before the canvas handles it.
WorkspaceZoomView::WorkspaceZoomView(QWidget* parent)
    : QWidget(parent), _canvas(new LayoutPreviewCanvas(this)) {
    setObjectName(QStringLiteral("workspace_zoom_view"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    _canvas->installEventFilter(this);
    place();
}

// Rounds to whole pixels, halves upwards: a width of 333 at scale 1.5 gives 499.5, so 500. A view
// without width or height still yields a canvas of one pixel.
QSize WorkspaceZoomView::canvasSizeAt(double scale) const {
    return QSize(std::max(1, int(std::lround(width() * scale))),
                 std::max(1, int(std::lround(height() * scale))));
}

ZoomTransform WorkspaceZoomView::clamped(ZoomTransform transform) const {
    // Tested before the clamp because std::clamp hands a NaN back unchanged.
    if (!std::isfinite(transform.scale)) {
        transform.scale = kMinScale;
    }
    transform.scale = std::clamp(transform.scale, kMinScale, kMaxScale);
    const QSize canvas = canvasSizeAt(transform.scale);
    // The lowest offset is the view's size less the canvas's: 800 pixels wide at scale 2 gives 800
    // - 1600 = -800, so x stays within -800..0. At scale 1 only 0 is left.
    const auto limit = [](double value, double lowest) {
        return std::isfinite(value) ? std::clamp(value, std::min(lowest, 0.0), 0.0) : 0.0;
    };
    transform.offset = QPointF(limit(transform.offset.x(), width() - canvas.width()),
                               limit(transform.offset.y(), height() - canvas.height()));
    return transform;
}

// Zooming, panning and resizing all change the transform through here, so the stored one is
// clamped and the canvas follows it.
void WorkspaceZoomView::setTransform(ZoomTransform transform) {
    _transform = clamped(transform);
    place();
}

void WorkspaceZoomView::place() {
    // Only the widget's position is rounded; the stored offset keeps its fraction, so small pans
    // add up.
    _canvas->setGeometry(QRect(_transform.offset.toPoint(), canvasSizeAt(_transform.scale)));
}

void WorkspaceZoomView::zoomAt(QPointF at, double factor) {
    const double scale = std::clamp(_transform.scale * factor, kMinScale, kMaxScale);
    // At a scale limit nothing moves, so turning the wheel further does not shift the sheet.
    if (scale == _transform.scale || !std::isfinite(scale)) {
        return;
    }
    // The sheet is what the operator looks at: find the sheet point under the pointer at the
    // old size and put it back under the pointer at the new one.
    const records::LayoutSnapshot& layout = _canvas->state().layout;
    const LayoutPreviewGeometry before =
        LayoutPreviewGeometry::fromSize(QSizeF(_canvas->size()), layout);
    const LayoutPreviewGeometry after =
        LayoutPreviewGeometry::fromSize(QSizeF(canvasSizeAt(scale)), layout);
    // Example for x: pointer 300, offset -100, sheet left 40 and scale 2 give (300 + 100 - 40) / 2
    // = 180. With the sheet left at 80 and scale 4 afterwards, local is 80 + 180 * 4 = 800 and the
    // new offset 300 - 800 = -500.
    const QPointF sheetMM =
        (at - _transform.offset - before.sheetRect().topLeft()) / before.scale();
    const QPointF local = after.sheetRect().topLeft() + sheetMM * after.scale();
    setTransform({scale, at - local});
}

void WorkspaceZoomView::panBy(QPointF delta) {
    setTransform({_transform.scale, _transform.offset + delta});
}

void WorkspaceZoomView::resizeEvent(QResizeEvent*) {
    // The offset's limits depend on the view's size: -800 at scale 2 becomes -600 when the view
    // narrows from 800 to 600.
    setTransform(_transform);
}

void WorkspaceZoomView::wheelEvent(QWheelEvent* event) {
    const QPoint pixels = event->pixelDelta();
    // A touchpad's two-finger scroll pans; a wheel, or a scroll with Ctrl held, zooms.
    if (!pixels.isNull() && !(event->modifiers() & Qt::ControlModifier)) {
        panBy(QPointF(pixels));
    } else if (const int eighths = event->angleDelta().y(); eighths != 0) {
        // As a power, turns multiply: a notch back undoes a notch forward, and many small steps
        // equal one large one.
        zoomAt(event->position(), std::pow(kZoomPerEighth, eighths));
    }
    event->accept();
}

bool WorkspaceZoomView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _canvas) {
        return QWidget::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* press = static_cast<QMouseEvent*>(event);
            // A left press on the artwork's handles is the canvas's; every other press pans.
            if (_panFrom || (press->button() == Qt::LeftButton &&
                             layoutPreviewHitTest(_canvas->layoutGeometry(), press->position()))) {
                return false;
            }
            // Global, because the canvas moves under the pointer during the pan and its local
            // positions would move with it.
            _panFrom = press->globalPosition();
            _canvas->setCursor(Qt::ClosedHandCursor);
            return true;
        }
        case QEvent::MouseMove:
            if (_panFrom) {
                const QPointF at = static_cast<QMouseEvent*>(event)->globalPosition();
                panBy(at - *_panFrom);
                // Each move counts from the last one, so after dragging past an edge the way back
                // takes effect at once.
                _panFrom = at;
                return true;
            }
            return false;
        case QEvent::MouseButtonRelease:
            // With several buttons down, the pan lasts until the last is released; the earlier
            // releases are kept from the canvas.
            if (_panFrom && static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) {
                _panFrom.reset();
                _canvas->unsetCursor();
                return true;
            }
            return bool(_panFrom);
        case QEvent::Hide:
            _panFrom.reset();
            return false;
        default:
            return false;
    }
}

}  // namespace vesk::workspace
