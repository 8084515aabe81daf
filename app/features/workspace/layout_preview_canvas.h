// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QImage>
#include <QWidget>

#include "features/workspace/layout_preview_cache.h"
#include "features/workspace/layout_preview_palette.h"
#include "features/workspace/layout_preview_state.h"
#include "features/workspace/logic/layout_preview_geometry.h"
#include "features/workspace/logic/layout_preview_interaction.h"

namespace vesk::workspace {

// The sheet of the current page with its artwork, on which the operator moves and resizes the
// artwork of the selected cell (row 0, column 0). It draws the state it was last given, only as
// far as the view around it shows the canvas, and keeps that picture until a new state, size,
// theme or a pan to what it does not cover changes it; pointer feedback repaints only the
// pointer's neighbourhood. It never changes the layout itself: a drag reports each new
// rectangle in millimetres and, once it ends, that it is over. A press off the artwork's handles
// is left to the view around it, which pans.
class LayoutPreviewCanvas : public QWidget {
    Q_OBJECT

public:
    // `runner` builds the textures' pyramids off the paint (the thread pool unless given).
    explicit LayoutPreviewCanvas(QWidget* parent = nullptr, LayoutPreviewCache::Runner runner = {});
    ~LayoutPreviewCanvas() override;

    // Repaints only when the state draws a different picture. A drag in progress goes on and
    // measures against the new layout from its next move. New textures are made ready to draw
    // as they arrive, off the paint; until they are, the canvas goes on showing its last picture
    // (unless it has none for its size or what the view shows).
    void setState(LayoutPreviewState state);
    const LayoutPreviewState& state() const { return _state; }
    // Where the layout lies at the canvas's current size.
    LayoutPreviewGeometry layoutGeometry() const;

    // Ends a drag in progress as a release does: rectCommitted() once if it had started.
    void endDrag();
    bool isDragging() const { return _drag.isDragging(); }
    std::optional<LayoutPreviewHandle> hoveredHandle() const { return _hovered; }

    // The part of the canvas its kept picture covers: what the view around it showed.
    QRect pictureArea() const { return _pictureArea; }

    QSize sizeHint() const override { return {640, 480}; }

signals:
    // Every pointer movement of a move or resize drag, with the artwork kept on the sheet.
    void rectChanged(vesk::workspace::LayoutPreviewRect rect);
    // Once, when a drag that had started ends or is cancelled.
    void rectCommitted();
    // Once per run of the painter, when the picture was drawn anew.
    void painted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Marks the picture for drawing anew; only `area` of the canvas when given.
    void invalidate(QRect area = {});
    // What of the canvas differs between the picture of `before` and that of the current state.
    QRect changedArea(const LayoutPreviewState& before) const;
    void prepareTextures();
    // Whether a texture the state draws is still being made ready.
    bool awaitsTextures() const;
    void trackPointer(QPointF at);
    void setPointerInside(bool inside);
    void setHovered(std::optional<LayoutPreviewHandle> handle);
    void updateCursor();
    qreal pictureRatio() const;

    LayoutPreviewState _state;
    // The picture on show: what it draws, and where. It is drawn from the painter's kept layers
    // on every paint, so a new one costs no copy of the sheet.
    std::optional<LayoutPreviewState> _shown;
    LayoutPreviewPalette _shownPalette;
    QRect _pictureArea;
    QSize _pictureCanvasSize;  // the canvas's size when the picture was drawn
    qreal _pictureRatio = 0;
    bool _pictureStale = true;
    LayoutPreviewCache _cache;

    LayoutPreviewDrag _drag;
    bool _mouseDrag = false;
    std::optional<LayoutPreviewHandle> _hovered;
    bool _pointerInside = false;
    QPointF _pointer;
    QWidget* _diagonalCursor;
};

}  // namespace vesk::workspace
