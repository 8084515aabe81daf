// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <utility>

#include <QColor>
#include <QFuture>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRectF>
#include <QSize>

#include "features/workspace/layout_preview_state.h"
#include "features/workspace/logic/layout_preview_geometry.h"
#include "widgets/theme.h"

class QPainter;
class QTransform;

namespace vesk::workspace {

// The canvas's own colours, chosen by the theme's brightness.
struct LayoutPreviewPalette {
    QColor background;
    QColor sheet;
    QColor sheetBorder;
    QColor minorGrid;
    QColor majorGrid;
    QColor rulerText;

    static LayoutPreviewPalette fromBrightness(widgets::Brightness brightness);
    bool operator==(const LayoutPreviewPalette&) const = default;
};

// The selection frame and handles, the same in both themes.
inline const QColor layoutPreviewSelectionBlue{0x16, 0x77, 0xFF};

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

// What painter runs keep for the next one. Each texture gets a pyramid of halvings, so a cell of
// any size is scaled from a level at most twice its size: a painter run then costs little however
// large the textures are. The pyramid is best built as the texture arrives (prepare()), on a
// worker, so the paint that first shows it need not. The sheet with its grid and the rulers are
// kept as drawn until the canvas, the page, the unit or the colours change, so moving the artwork
// redraws only the artwork and what lies over it. Where a cell's planes are laid over each other or
// stretched beyond their texture, the result is kept for the part of the cell on show and some way
// around it, so a drag only lays it down again until the cell moves further than that.
class LayoutPreviewCache {
public:
    // Runs a pyramid's build off the calling thread: the global thread pool unless given.
    using Runner = std::function<void(std::function<void()> build)>;

    LayoutPreviewCache();
    explicit LayoutPreviewCache(Runner runner);
    LayoutPreviewCache(LayoutPreviewCache&&) noexcept;
    LayoutPreviewCache& operator=(LayoutPreviewCache&&) noexcept;
    ~LayoutPreviewCache();

    // Starts building the pyramid of `source` unless it is built or being built; the future
    // finishes once it is built. A paint that needs it first builds it itself or waits for it.
    QFuture<void> prepare(const QImage& source);
    // Whether the pyramid of `source` is there to use without building or waiting.
    bool isPrepared(const QImage& source) const;
    // Whether the pyramid of `source` was handed to be built and is not yet.
    bool isBuilding(const QImage& source) const;

    // `source` smoothly scaled to `size`, in premultiplied ARGB.
    QImage scaled(const QImage& source, QSize size);
    // The average colour of `source`.
    QColor average(const QImage& source);

private:
    friend class LayoutPreviewPainter;

    struct Build;
    struct Pyramid {
        qint64 key = 0;
        QList<QImage> levels;  // the source, then each half of the last in premultiplied ARGB
        std::shared_ptr<Build> build;  // until the levels are taken over
        QImage lastScaled;
        QImage lastTurned;  // lastScaled turned by lastTurn
        int lastTurn = 0;
        qint64 turnedFrom = 0;
    };
    Pyramid& pyramidOf(const QImage& source);
    // `source` scaled to `size` and turned clockwise by `turn`, a multiple of 90 degrees; kept,
    // so a drag of turned artwork neither turns it again nor lays its planes over anew.
    QImage turned(const QImage& source, QSize size, int turn);
    const Pyramid* find(qint64 key) const;

    // Everything the sheet layer is drawn from.
    struct SheetKey {
        QSize size;
        qreal pixelRatio = 0;
        QRect area;
        LayoutPreviewPalette palette;
        QRectF sheet;
        double sheetWidthMM = 0;
        double sheetHeightMM = 0;
        bool mirrored = false;
        bool inches = false;
        QString unitLabel;
        bool operator==(const SheetKey&) const = default;
    };
    struct SheetLayer {
        SheetKey key;
        QImage image;  // at one device pixel per pixel, so it is laid down pixel for pixel
    };
    // The planes of a cell laid over each other at the cell's size in device pixels, as far as
    // `part` of it (device pixels from the cell's top-left).
    struct Composite {
        QList<std::pair<qint64, double>> planes;  // each plane's image and opacity
        QSize cell;
        QRect part;
        QImage image;
        bool opaque = false;  // every pixel of the image is
    };

    Runner _runner;
    std::deque<Pyramid> _pyramids;  // the most recently used first
    SheetLayer _sheet;
    Composite _composites[2];  // the first cell's, the other cells'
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
    };

    // What the cells on show are drawn from.
    struct Artwork {
        QList<Plane> drawn;
        bool tiled = false;
        CellSpan columns;
        CellSpan rows;
        QList<Plane> firstCell;
        QList<Plane> otherCells;
        // The first cell alone is on show, as one composed image.
        bool soleComposite = false;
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
