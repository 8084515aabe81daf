// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include "features/workspace/layout_preview_cache.h"
#include "features/workspace/layout_preview_palette.h"
#include "features/workspace/layout_preview_state.h"
#include "features/workspace/logic/layout_preview_geometry.h"

class QPainter;
class QTransform;

namespace vesk::workspace {

// A ruler's label: its text and the box it is drawn in, in canvas pixels.
struct LayoutPreviewRulerLabel {
    QString text;
    QRectF box;
};

// The labels of the rulers above and beside the sheet. Marks are thinned out only where the
// numbers themselves would run together; a number that would run into the wider origin label
// ("mm  0", "in  0") is left out on its own.
struct LayoutPreviewRulerLabels {
    QList<LayoutPreviewRulerLabel> across;
    QList<LayoutPreviewRulerLabel> down;

    static LayoutPreviewRulerLabels of(const LayoutPreviewState& state,
                                       const LayoutPreviewGeometry& geometry);
};

// Draws one state of the layout preview: the background, the sheet with its grid and the rulers
// outside it, then, clipped to the sheet, the artwork in every cell that lies on it (cells under
// two device pixels as a tiled pattern) and the selection with its corner handles, then the
// sheet's border. Each texture is scaled once per run, whatever the number of cells.
class LayoutPreviewPainter {
public:
    LayoutPreviewPainter(const LayoutPreviewState& state, const LayoutPreviewPalette& palette,
                         LayoutPreviewCache& cache)
        : _state(state), _palette(palette), _cache(cache) {}

    // The picture at `size` logical pixels, drawn at `pixelRatio` device pixels per pixel; only
    // its part `area` when that is given (the image then holds that part alone). The picture is
    // drawn into `into` when that has the right size, which spares a new buffer on every move.
    QImage paint(QSize size, qreal pixelRatio, QRect area = {}, QImage into = {}) const;
    // Draws the part `area` of the picture with `painter`, whose coordinates are the canvas's
    // pixels on a device of `pixelRatio` device pixels per pixel (a window's backing store, say),
    // as far as the painter's clip lets it: the kept sheet is laid down, not copied first.
    void draw(QPainter& painter, QSize size, qreal pixelRatio, QRect area) const;

private:
    struct Plane {
        QImage image;  // scaled to the cell and turned as the artwork is
        QColor average;
        double firstOpacity;
        double otherOpacity;
        bool fitsCell;  // the image is as large as the cell, not capped at the texture's size
        QPoint offset;  // where the image lies in the cell, in device pixels, when it is a part
        bool opaque = false;  // every pixel of the image is; looked at in composites alone
    };

    // What the cells on show are drawn from.
    struct Artwork {
        QList<Plane> drawn;
        bool tiled = false;
        CellSpan columns;
        CellSpan rows;
        QList<Plane> firstCell;
        QList<Plane> otherCells;
        // The first cell alone is on show, as one composed image whose every pixel is opaque.
        bool soleOpaqueComposite = false;
    };

    void drawSheet(QPainter& painter, QSize size, const LayoutPreviewGeometry& geometry,
                   bool inches, qreal pixelRatio) const;
    // The device pixels, within `drawnTo`, that the sole cell on show covers with opaque pixels,
    // so the sheet under them need not be laid down; none when it has any other.
    QRect opaqueCover(const LayoutPreviewGeometry& geometry, const QTransform& logical,
                      qreal pixelRatio, const Artwork& artwork, QRect drawnTo) const;
    void drawOverSheet(QPainter& painter, const LayoutPreviewGeometry& geometry, const QRectF& area,
                       qreal pixelRatio, const Artwork& artwork) const;
    Artwork artwork(const LayoutPreviewGeometry& geometry, const QRectF& area,
                    qreal pixelRatio) const;
    QList<Plane> planes(const LayoutPreviewGeometry& geometry, qreal pixelRatio) const;
    void drawGrid(QPainter& painter, const LayoutPreviewGeometry& geometry, bool inches) const;
    void drawArtwork(QPainter& painter, const LayoutPreviewGeometry& geometry, const QRectF& area,
                     qreal pixelRatio, const Artwork& artwork) const;
    void drawTiled(QPainter& painter, const LayoutPreviewGeometry& geometry, const QRectF& area,
                   const QList<Plane>& planes, qreal pixelRatio) const;
    void drawCell(QPainter& painter, const QRectF& cell, const Plane& plane, double opacity) const;
    Plane composed(const QList<Plane>& planes, bool firstCell, QSize cell, QRect part) const;
    // Whether the plane is drawn pixel for pixel: as large as the cell and turned by quarters.
    bool snaps(const Plane& plane) const;
    void drawCells(QPainter& painter, const LayoutPreviewGeometry& geometry, CellSpan columns,
                   CellSpan rows, const QList<Plane>& firstCell, const QList<Plane>& otherCells,
                   qreal pixelRatio) const;
    void drawSelection(QPainter& painter, const LayoutPreviewGeometry& geometry,
                       const QRectF& area) const;
    void drawRulers(QPainter& painter, const LayoutPreviewGeometry& geometry) const;

    const LayoutPreviewState& _state;
    const LayoutPreviewPalette& _palette;
    LayoutPreviewCache& _cache;
};

}  // namespace vesk::workspace
