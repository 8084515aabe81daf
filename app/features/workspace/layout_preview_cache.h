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
#include <QString>

#include "features/workspace/layout_preview_palette.h"

class QPainter;

namespace vesk::workspace {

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
    // `source` scaled to `size` and turned clockwise by `turn`, a multiple of 90 degrees; kept,
    // so a drag of turned artwork neither turns it again nor lays its planes over anew.
    QImage turned(const QImage& source, QSize size, int turn);
    // The average colour of `source`.
    QColor average(const QImage& source);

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
    // The sheet layer of `key`, at one device pixel per pixel so it is laid down pixel for
    // pixel. Drawn by `draw` unless the layer kept was drawn from the same key; `draw` paints in
    // the canvas's logical pixels, translated so `key.area` starts at the image's corner.
    const QImage& sheet(const SheetKey& key, const std::function<void(QPainter&)>& draw);

    // A plane to lay over a cell, at the opacity it shows with.
    struct CompositePlane {
        QImage image;
        double opacity;
    };
    // A cell's planes laid over each other: `image` lies at `offset` device pixels from the
    // cell's top-left.
    struct Composite {
        QImage image;
        QPoint offset;
        bool opaque = false;  // every pixel of the image is
    };
    // The first cell is drawn more opaque than its repeats, so each has a composite of its own.
    enum class Cells { first, others };
    // `planes`, in order, laid over each other at the size `cell` in device pixels, as far as
    // `part` of it (device pixels from the cell's top-left) at least; kept for `cells`, and
    // laid over again only when the planes or the cell change or `part` leaves what is kept.
    const Composite& composite(Cells cells, const QList<CompositePlane>& planes, QSize cell,
                               QRect part);
    // Lets go of both composites, as a paint that lays no planes over does.
    void dropComposites();

private:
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
    const Pyramid* find(qint64 key) const;

    struct SheetLayer {
        SheetKey key;
        QImage image;
    };
    struct KeptComposite {
        QList<std::pair<qint64, double>> planes;  // each plane's image and opacity
        QSize cell;
        QRect part;
        Composite composite;  // its offset is where `part` starts
    };

    Runner _runner;
    std::deque<Pyramid> _pyramids;  // the most recently used first
    SheetLayer _sheet;
    KeptComposite _composites[2];  // by Cells
};

}  // namespace vesk::workspace
