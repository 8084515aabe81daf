// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QPointF>
#include <QWidget>

namespace vesk::workspace {

class LayoutPreviewCanvas;

// How the zoom view shows its canvas: enlarged `scale` times and moved so that its top-left
// corner lies at `offset` in the view (never right of or below the view's own corner, so the
// canvas always covers the view).
struct ZoomTransform {
    double scale = 1;
    QPointF offset;

    bool operator==(const ZoomTransform&) const = default;
};

// The zoom-and-pan viewer around the layout preview. The wheel zooms about the pointer, keeping
// the point of the sheet under it in place; a drag that does not grab the artwork pans. The
// canvas is laid out at the zoomed size, so it draws sharp at every zoom and its layout
// arithmetic stays in its own pixels and millimetres; it paints only the part this view shows.
// The transform is kept for the view's
// life: changes of the layout, the pages and the view's size leave it as it is.
class WorkspaceZoomView : public QWidget {
    Q_OBJECT

public:
    static constexpr double kMinScale = 1;
    static constexpr double kMaxScale = 4;

    explicit WorkspaceZoomView(QWidget* parent = nullptr);

    LayoutPreviewCanvas* canvas() const { return _canvas; }
    const ZoomTransform& transform() const { return _transform; }
    // Clamped to the scale limits and to a canvas that covers the view.
    void setTransform(ZoomTransform transform);
    // Multiplies the scale by `factor`, keeping what lies at `at` (view pixels) where it is.
    void zoomAt(QPointF at, double factor);
    void panBy(QPointF delta);
    bool isPanning() const { return _panFrom.has_value(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSize canvasSizeAt(double scale) const;
    ZoomTransform clamped(ZoomTransform transform) const;
    void place();

    LayoutPreviewCanvas* _canvas;
    ZoomTransform _transform;
    std::optional<QPointF> _panFrom;
};

}  // namespace vesk::workspace
