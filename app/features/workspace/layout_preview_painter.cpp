// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/layout_preview_painter.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include "features/workspace/logic/layout_preview_geometry.h"
#include "widgets/display_units.h"
#include "widgets/theme.h"

namespace vesk::workspace {

namespace {

constexpr double kTinyCellDevicePx = 2;
// A tile of the pattern spans at least this many device pixels along each axis.
constexpr double kTileSpanDevicePx = 64;
constexpr double kSelectionGrowPx = 2;
constexpr double kHandlePx = 7;
constexpr int kRulerFontPx = 12;
constexpr double kRulerAbovePx = 18;
// The least room between two labels of the horizontal ruler.
constexpr double kRulerLabelGapPx = 6;
constexpr double kVerticalLabelGapPx = 8;
constexpr double kVerticalLabelRisePx = 7;

QFont rulerFont() {
    QFont font = widgets::Theme::font(widgets::TextStyle::bodySmall);
    font.setPixelSize(kRulerFontPx);
    return font;
}

// How much of each of `count` pixels the cells [i × pitch, i × pitch + cell) cover.
QList<double> coverage(int count, double pitch, double cell) {
    QList<double> out(count, 0.0);
    if (!(pitch > 0) || !(cell > 0)) {
        return out;
    }
    for (int x = 0; x < count; ++x) {
        double covered = 0;
        for (double i = std::max(0.0, std::floor((x - cell) / pitch)); i * pitch < x + 1; ++i) {
            covered +=
                std::max(0.0, std::min(x + 1.0, i * pitch + cell) - std::max(double(x), i * pitch));
        }
        out[x] = std::min(covered, 1.0);
    }
    return out;
}

QRgb scaledPremultiplied(QRgb color, double share) {
    const auto part = [share](int channel) {
        return static_cast<int>(std::lround(channel * share));
    };
    return qRgba(part(qRed(color)), part(qGreen(color)), part(qBlue(color)), part(qAlpha(color)));
}

// The smallest rectangle of whole device pixels around `rect`: a clip the raster engine can
// apply without a mask.
QRectF onDevicePixels(const QRectF& rect, qreal ratio) {
    return QRectF(
        QPointF(std::floor(rect.left() * ratio), std::floor(rect.top() * ratio)) / ratio,
        QPointF(std::ceil(rect.right() * ratio), std::ceil(rect.bottom() * ratio)) / ratio);
}

int deviceExtent(double value, int limit) {
    return std::clamp(static_cast<int>(std::lround(value)), 1, std::max(1, limit));
}

// The device pixel nearest `point`, rounded the same way on both sides of zero, so a picture of
// part of the canvas matches the whole.
QPoint nearestPixel(QPointF point) {
    return {static_cast<int>(std::floor(point.x() + 0.5)),
            static_cast<int>(std::floor(point.y() + 0.5))};
}

}  // namespace

QImage LayoutPreviewPainter::paint(QSize size, qreal pixelRatio, QRect area, QImage into) const {
    if (area.isNull()) {
        area = QRect(QPoint(), size);
    }
    // Opaque everywhere, as the sheet is.
    if (into.size() != area.size() * pixelRatio || into.format() != QImage::Format_RGB32) {
        into = QImage(area.size() * pixelRatio, QImage::Format_RGB32);
    }
    into.setDevicePixelRatio(pixelRatio);
    QPainter painter(&into);
    painter.translate(-area.topLeft());
    draw(painter, size, pixelRatio, area);
    painter.end();
    return into;
}

void LayoutPreviewPainter::draw(QPainter& painter, QSize size, qreal pixelRatio, QRect area) const {
    const LayoutPreviewGeometry geometry =
        LayoutPreviewGeometry::fromSize(QSizeF(size), _state.layout);
    const LayoutPreviewCache::SheetKey key{
        size,
        pixelRatio,
        area,
        _palette,
        geometry.sheetRect(),
        geometry.sheetWidthMM(),
        geometry.sheetHeightMM(),
        geometry.mirrored(),
        layoutPreviewShowsInches(_state.unitSystem, _state.layout),
        _state.unitLabel};
    const QImage& sheet = _cache.sheet(key, [&](QPainter& onSheet) {
        drawSheet(onSheet, size, geometry, key.inches, pixelRatio);
    });
    const Artwork drawn = artwork(geometry, QRectF(area), pixelRatio);
    // Pixel for pixel: an unscaled painter takes the raster engine's plain copy. Any offset of
    // the device (a widget's in its window) is applied after this transform.
    const QTransform logical = painter.worldTransform();
    const QPointF at = logical.map(QPointF(area.topLeft())) * pixelRatio;
    const QPoint origin = nearestPixel(at);
    // Under an opaque cell the sheet would not show: it is laid down only around it.
    const QRect covered =
        QPointF(origin) == at && logical.type() <= QTransform::TxTranslate
            ? opaqueCover(geometry, logical, pixelRatio, drawn, QRect(origin, sheet.size()))
            : QRect();
    painter.save();
    painter.setWorldTransform(QTransform::fromScale(1 / pixelRatio, 1 / pixelRatio));
    if (covered.isEmpty()) {
        painter.drawImage(at, sheet);
    } else {
        for (const QRect& rest :
             QRegion(QRect(origin, sheet.size())).subtracted(QRegion(covered))) {
            painter.drawImage(rest, sheet, rest.translated(-origin));
        }
    }
    painter.restore();
    drawOverSheet(painter, geometry, area, pixelRatio, drawn);
}

QRect LayoutPreviewPainter::opaqueCover(const LayoutPreviewGeometry& geometry,
                                        const QTransform& logical, qreal pixelRatio,
                                        const Artwork& artwork, QRect drawnTo) const {
    if (!artwork.soleOpaqueComposite) {
        return {};
    }
    // The cells are clipped to the sheet's device pixels.
    const QRectF clip = logical.mapRect(onDevicePixels(geometry.sheetRect(), pixelRatio));
    const QRect sheet(nearestPixel(clip.topLeft() * pixelRatio),
                      nearestPixel(clip.bottomRight() * pixelRatio) - QPoint(1, 1));
    if (QRectF(sheet) != QRectF(clip.topLeft() * pixelRatio, clip.size() * pixelRatio)) {
        return {};  // the clip cuts through device pixels: only the painter knows which it keeps
    }
    const Plane& cell = artwork.firstCell.first();
    const QPoint placed =
        nearestPixel(logical.map(geometry.itemRect(0, 0).topLeft()) * pixelRatio) + cell.offset;
    return QRect(placed, cell.image.size()) & sheet & drawnTo;
}

void LayoutPreviewPainter::drawSheet(QPainter& painter, QSize size,
                                     const LayoutPreviewGeometry& geometry, bool inches,
                                     qreal pixelRatio) const {
    painter.fillRect(QRectF(QPointF(), QSizeF(size)), _palette.background);
    painter.fillRect(geometry.sheetRect(), _palette.sheet);
    painter.setClipRect(onDevicePixels(geometry.sheetRect(), pixelRatio));
    drawGrid(painter, geometry, inches);
    // The rulers lie clear of the sheet and of everything drawn over it, so they are kept too.
    painter.setClipping(false);
    drawRulers(painter, geometry);
}

void LayoutPreviewPainter::drawOverSheet(QPainter& painter, const LayoutPreviewGeometry& geometry,
                                         const QRectF& area, qreal pixelRatio,
                                         const Artwork& artwork) const {
    painter.setClipRect(onDevicePixels(geometry.sheetRect(), pixelRatio));
    drawArtwork(painter, geometry, area, pixelRatio, artwork);
    if (_state.colorImage || _state.whiteImage ||
        _state.displayMode == LayoutPreviewDisplayMode::white) {
        drawSelection(painter, geometry, area);
    }
    painter.setClipping(false);

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(_palette.sheetBorder, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(geometry.sheetRect());
}

void LayoutPreviewPainter::drawGrid(QPainter& painter, const LayoutPreviewGeometry& geometry,
                                    bool inches) const {
    const QRectF sheet = geometry.sheetRect();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const auto lines = [&](double stepMM, const QColor& color) {
        painter.setPen(QPen(color, 1));
        for (const LayoutPreviewTick& tick : geometry.ticksAcross(stepMM, 1)) {
            painter.drawLine(QLineF(tick.pixel, sheet.top(), tick.pixel, sheet.bottom()));
        }
        for (const LayoutPreviewTick& tick : geometry.ticksDown(stepMM, 1)) {
            painter.drawLine(QLineF(sheet.left(), tick.pixel, sheet.right(), tick.pixel));
        }
    };
    lines(layoutPreviewGridMinorMM(inches), _palette.minorGrid);
    lines(layoutPreviewGridMajorMM(inches), _palette.majorGrid);
}

QList<LayoutPreviewPainter::Plane> LayoutPreviewPainter::planes(
    const LayoutPreviewGeometry& geometry, qreal pixelRatio) const {
    struct Wanted {
        const std::optional<QImage>* image;
        double first;
        double other;
    };
    QList<Wanted> wanted;
    switch (_state.displayMode) {
        case LayoutPreviewDisplayMode::color:
            wanted = {{&_state.colorImage, 1.0, 0.82}};
            break;
        case LayoutPreviewDisplayMode::white:
            wanted = {{&_state.whiteImage, 1.0, 0.82}};
            break;
        case LayoutPreviewDisplayMode::overlay:
            wanted = {{&_state.colorImage, 0.92, 0.74}, {&_state.whiteImage, 0.58, 0.46}};
            break;
    }
    const int rotation = layoutPreviewImageTurn(_state.layout);
    const bool swaps = rotation == 90 || rotation == 270;
    const QRectF cell = geometry.selectedRect();
    const double cellWidth = cell.width() * pixelRatio;
    const double cellHeight = cell.height() * pixelRatio;
    QList<Plane> out;
    for (const Wanted& w : wanted) {
        if (!*w.image || (*w.image)->isNull()) {
            continue;
        }
        const QImage& source = **w.image;
        // Scaled in the source's own orientation, never beyond its own pixels: a cell larger
        // than the texture is stretched while drawing.
        const QSize target(deviceExtent(swaps ? cellHeight : cellWidth, source.width()),
                           deviceExtent(swaps ? cellWidth : cellHeight, source.height()));
        const QImage image = rotation % 90 == 0 ? _cache.turned(source, target, rotation)
                                                : _cache.scaled(source, target);
        const bool fits = image.width() == deviceExtent(cellWidth, INT_MAX) &&
                          image.height() == deviceExtent(cellHeight, INT_MAX);
        out.append({image, _cache.average(source), w.first, w.other, fits, {}});
    }
    return out;
}

LayoutPreviewPainter::Plane LayoutPreviewPainter::composed(const QList<Plane>& planes,
                                                           bool firstCell, QSize cell,
                                                           QRect part) const {
    QList<LayoutPreviewCache::CompositePlane> laid;
    for (const Plane& plane : planes) {
        laid.append({plane.image, firstCell ? plane.firstOpacity : plane.otherOpacity});
    }
    const LayoutPreviewCache::Composite& composite = _cache.composite(
        firstCell ? LayoutPreviewCache::Cells::first : LayoutPreviewCache::Cells::others, laid,
        cell, part);
    return Plane{composite.image, {}, 1.0, 1.0, true, composite.offset, composite.opaque};
}

bool LayoutPreviewPainter::snaps(const Plane& plane) const {
    return plane.fitsCell && layoutPreviewImageTurn(_state.layout) % 90 == 0;
}

void LayoutPreviewPainter::drawCells(QPainter& painter, const LayoutPreviewGeometry& geometry,
                                     CellSpan columns, CellSpan rows, const QList<Plane>& firstCell,
                                     const QList<Plane>& otherCells, qreal pixelRatio) const {
    const bool anySnaps = std::any_of(firstCell.begin(), firstCell.end(),
                                      [this](const Plane& p) { return snaps(p); }) ||
                          std::any_of(otherCells.begin(), otherCells.end(),
                                      [this](const Plane& p) { return snaps(p); });
    if (!anySnaps) {
        for (qint64 row = rows.first; row <= rows.last; ++row) {
            for (qint64 column = columns.first; column <= columns.last; ++column) {
                const QRectF item = geometry.itemRect(column, row);
                const bool first = row == 0 && column == 0;
                for (const Plane& plane : first ? firstCell : otherCells) {
                    drawCell(painter, item, plane, first ? plane.firstOpacity : plane.otherOpacity);
                }
            }
        }
        return;
    }
    // An image that already has the cell's size in device pixels is placed on a whole device
    // pixel: blended row by row, not resampled, which is what keeps many cells cheap. Its edges
    // lie within half a device pixel of the cell's. The raster engine takes that road only for an
    // unscaled painter without smoothing; any other road splits each cell over its thread pool,
    // and the hand-offs cost more than the blending. The painter is set up for it once for all
    // cells: saving and restoring it around each costs more than blending a small one.
    const QTransform logical = painter.worldTransform();
    const QTransform unscaled = QTransform::fromScale(1 / pixelRatio, 1 / pixelRatio);
    const auto snapped = [&](bool on) {
        painter.setRenderHint(QPainter::Antialiasing, !on);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, !on);
        painter.setWorldTransform(on ? unscaled : logical);
    };
    painter.save();
    snapped(true);
    for (qint64 row = rows.first; row <= rows.last; ++row) {
        for (qint64 column = columns.first; column <= columns.last; ++column) {
            const QRectF item = geometry.itemRect(column, row);
            const QPoint at = nearestPixel(logical.map(item.topLeft()) * pixelRatio);
            const bool first = row == 0 && column == 0;
            for (const Plane& plane : first ? firstCell : otherCells) {
                const double opacity = first ? plane.firstOpacity : plane.otherOpacity;
                if (snaps(plane)) {
                    painter.setOpacity(std::clamp(opacity, 0.0, 1.0));
                    painter.drawImage(at + plane.offset, plane.image);
                } else {
                    snapped(false);
                    drawCell(painter, item, plane, opacity);
                    snapped(true);
                }
            }
        }
    }
    painter.restore();
}

void LayoutPreviewPainter::drawCell(QPainter& painter, const QRectF& cell, const Plane& plane,
                                    double opacity) const {
    if (!(cell.width() > 0) || !(cell.height() > 0)) {
        return;
    }
    painter.setOpacity(std::clamp(opacity, 0.0, 1.0));
    const int rotation = layoutPreviewImageTurn(_state.layout);
    if (rotation % 90 == 0) {
        painter.drawImage(cell, plane.image);
        return;
    }
    // Any other angle turns the image about the cell's centre.
    painter.save();
    painter.translate(cell.center());
    painter.rotate(rotation);
    painter.drawImage(QRectF(-cell.width() / 2, -cell.height() / 2, cell.width(), cell.height()),
                      plane.image);
    painter.restore();
}

LayoutPreviewPainter::Artwork LayoutPreviewPainter::artwork(const LayoutPreviewGeometry& geometry,
                                                            const QRectF& area,
                                                            qreal pixelRatio) const {
    Artwork out;
    out.drawn = planes(geometry, pixelRatio);
    if (out.drawn.isEmpty()) {
        return out;
    }
    const QList<Plane>& drawn = out.drawn;
    const QRectF cell = geometry.selectedRect();
    if (cell.width() * pixelRatio < kTinyCellDevicePx ||
        cell.height() * pixelRatio < kTinyCellDevicePx) {
        out.tiled = true;
        return out;
    }
    const QRectF shown = geometry.sheetRect().intersected(area);
    const CellSpan columns = geometry.visibleColumns(shown);
    const CellSpan rows = geometry.visibleRows(shown);
    out.columns = columns;
    out.rows = rows;
    if (layoutPreviewImageTurn(_state.layout) % 90 != 0 ||
        (drawn.size() == 1 && drawn.first().fitsCell)) {
        _cache.dropComposites();
        out.firstCell = drawn;
        out.otherCells = drawn;
        return out;
    }
    // Only the part of the cells on show is laid over: zoomed in, a cell is many times larger
    // than that.
    const QSize cellSize(deviceExtent(cell.width() * pixelRatio, INT_MAX),
                         deviceExtent(cell.height() * pixelRatio, INT_MAX));
    const QRectF onShow(shown.topLeft() * pixelRatio, shown.size() * pixelRatio);
    // In device pixels from the cell's corner; grown by a pixel for the rounding of where the
    // cell lands.
    const auto partOf = [&](qint64 column, qint64 row) {
        const QPoint at = nearestPixel(geometry.itemRect(column, row).topLeft() * pixelRatio);
        const QRect part = onShow.toAlignedRect().intersected(QRect(at, cellSize)).translated(-at);
        return part.isEmpty() ? QRect()
                              : part.adjusted(-1, -1, 1, 1).intersected(QRect(QPoint(), cellSize));
    };
    const bool firstShows = columns.first == 0 && rows.first == 0;
    const bool othersShow = columns.count() * rows.count() > (firstShows ? 1 : 0);
    if (firstShows) {
        out.firstCell = {composed(drawn, true, cellSize, partOf(0, 0))};
    }
    if (othersShow) {
        // The cells between the first and last column (row) on show lie on it whole.
        QRect part;
        for (const qint64 column : {columns.first, columns.last}) {
            for (const qint64 row : {rows.first, rows.last}) {
                part |= partOf(column, row);
            }
        }
        if (columns.count() > 2) {
            part.setLeft(0);
            part.setRight(cellSize.width() - 1);
        }
        if (rows.count() > 2) {
            part.setTop(0);
            part.setBottom(cellSize.height() - 1);
        }
        out.otherCells = {composed(drawn, false, cellSize, part)};
    }
    out.soleOpaqueComposite = firstShows && !othersShow && out.firstCell.first().opaque;
    return out;
}

void LayoutPreviewPainter::drawArtwork(QPainter& painter, const LayoutPreviewGeometry& geometry,
                                       const QRectF& area, qreal pixelRatio,
                                       const Artwork& artwork) const {
    if (artwork.drawn.isEmpty()) {
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (artwork.tiled) {
        drawTiled(painter, geometry, area, artwork.drawn, pixelRatio);
    } else {
        drawCells(painter, geometry, artwork.columns, artwork.rows, artwork.firstCell,
                  artwork.otherCells, pixelRatio);
    }
    painter.setOpacity(1);
}

void LayoutPreviewPainter::drawTiled(QPainter& painter, const LayoutPreviewGeometry& geometry,
                                     const QRectF& area, const QList<Plane>& drawn,
                                     qreal pixelRatio) const {
    const QRectF shown = geometry.sheetRect().intersected(area);
    const CellSpan columns = geometry.visibleColumns(shown);
    const CellSpan rows = geometry.visibleRows(shown);
    if (columns.isEmpty() || rows.isEmpty()) {
        return;
    }
    // One tile holds k × l whole periods (cell and spacing) and is stretched by a hair so its
    // repeat matches the layout's period exactly: the pattern does not drift across the sheet.
    const double scale = geometry.scale();
    const QSizeF pitch((geometry.cellWidthMM() + geometry.spacingMM()) * scale,
                       (geometry.cellHeightMM() + geometry.spacingMM()) * scale);
    const QSizeF cell(geometry.cellWidthMM() * scale, geometry.cellHeightMM() * scale);
    const double k = std::max(1.0, std::ceil(kTileSpanDevicePx / (pitch.width() * pixelRatio)));
    const double l = std::max(1.0, std::ceil(kTileSpanDevicePx / (pitch.height() * pixelRatio)));
    const QSizeF span(k * pitch.width(), l * pitch.height());  // logical pixels
    const QSize tileSize(std::max(1, static_cast<int>(std::ceil(span.width() * pixelRatio))),
                         std::max(1, static_cast<int>(std::ceil(span.height() * pixelRatio))));
    // In the tile's own pixels.
    const QSizeF tilePitch(tileSize.width() / k, tileSize.height() / l);
    const QSizeF tileCell(cell.width() * tilePitch.width() / pitch.width(),
                          cell.height() * tilePitch.height() / pitch.height());
    const bool tinyAcross = cell.width() * pixelRatio < kTinyCellDevicePx;
    const bool tinyDown = cell.height() * pixelRatio < kTinyCellDevicePx;
    // Along a tiny axis a cell shows as the share of each pixel it covers, summed exactly (blending
    // cell after cell would undercount where several share a pixel); along the other axis as
    // the cells drawn into a one-pixel strip.
    const QList<double> across =
        tinyAcross ? coverage(tileSize.width(), tilePitch.width(), tileCell.width())
                   : QList<double>(tileSize.width(), 1.0);
    const QList<double> down =
        tinyDown ? coverage(tileSize.height(), tilePitch.height(), tileCell.height())
                 : QList<double>(tileSize.height(), 1.0);
    QImage strip;
    QRgb dot = 0;
    if (tinyAcross && tinyDown) {
        // The planes' average colours laid over each other, as one cell shows them.
        double r = 0;
        double g = 0;
        double b = 0;
        double a = 0;
        for (const Plane& plane : drawn) {
            const double alpha = plane.average.alphaF() * plane.otherOpacity;
            r = plane.average.redF() * alpha + r * (1 - alpha);
            g = plane.average.greenF() * alpha + g * (1 - alpha);
            b = plane.average.blueF() * alpha + b * (1 - alpha);
            a = alpha + a * (1 - alpha);
        }
        dot = qRgba(int(std::lround(r * 255)), int(std::lround(g * 255)), int(std::lround(b * 255)),
                    int(std::lround(a * 255)));
    } else {
        strip = QImage(tinyAcross ? QSize(1, tileSize.height()) : QSize(tileSize.width(), 1),
                       QImage::Format_ARGB32_Premultiplied);
        strip.fill(Qt::transparent);
        QPainter sp(&strip);
        sp.setRenderHint(QPainter::Antialiasing);
        sp.setRenderHint(QPainter::SmoothPixmapTransform);
        const int count = static_cast<int>(tinyAcross ? l : k);
        for (int i = 0; i < count; ++i) {
            const QRectF at = tinyAcross ? QRectF(0, i * tilePitch.height(), 1, tileCell.height())
                                         : QRectF(i * tilePitch.width(), 0, tileCell.width(), 1);
            for (const Plane& plane : drawn) {
                drawCell(sp, at, plane, plane.otherOpacity);
            }
        }
    }
    QImage tile(tileSize, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < tileSize.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(tile.scanLine(y));
        for (int x = 0; x < tileSize.width(); ++x) {
            const QRgb base =
                strip.isNull() ? dot : strip.pixel(tinyAcross ? 0 : x, tinyAcross ? y : 0);
            line[x] = scaledPremultiplied(base, across[x] * down[y]);
        }
    }
    // The leftmost visible cell anchors the pattern; mirrored, that is the last column.
    const QRectF a = geometry.itemRect(columns.first, rows.first);
    const QRectF b = geometry.itemRect(columns.last, rows.last);
    const QRectF covered = a.united(b);
    QTransform toCanvas;
    toCanvas.translate(covered.left(), covered.top());
    toCanvas.scale(span.width() / tileSize.width(), span.height() / tileSize.height());
    QBrush pattern(tile);
    pattern.setTransform(toCanvas);
    painter.setOpacity(1);
    painter.fillRect(covered, pattern);
    // The selected cell over its repeats, as opaque as it is drawn alone.
    if (columns.first == 0 && rows.first == 0) {
        for (const Plane& plane : drawn) {
            drawCell(painter, geometry.selectedRect(), plane, plane.firstOpacity);
        }
    }
}

void LayoutPreviewPainter::drawSelection(QPainter& painter, const LayoutPreviewGeometry& geometry,
                                         const QRectF& area) const {
    const QRectF frame = geometry.selectedRect().adjusted(-kSelectionGrowPx, -kSelectionGrowPx,
                                                          kSelectionGrowPx, kSelectionGrowPx);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(layoutPreviewSelectionBlue, 1));
    painter.setBrush(Qt::NoBrush);
    // Zoomed in, the frame runs far beyond what shows. Its sides are moved in to just outside
    // `area`, where they show nothing; the sides inside are drawn to the same pixels.
    const QRectF reach = area.adjusted(-4, -4, 4, 4);
    const QRectF within(
        QPointF(std::max(frame.left(), reach.left()), std::max(frame.top(), reach.top())),
        QPointF(std::min(frame.right(), reach.right()), std::min(frame.bottom(), reach.bottom())));
    if (within.isValid()) {
        painter.drawRect(within);
    }
    painter.setBrush(Qt::white);
    for (const QPointF corner :
         {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()}) {
        painter.drawRoundedRect(
            QRectF(corner.x() - kHandlePx / 2, corner.y() - kHandlePx / 2, kHandlePx, kHandlePx), 1,
            1);
    }
}

LayoutPreviewRulerLabels LayoutPreviewRulerLabels::of(const LayoutPreviewState& state,
                                                      const LayoutPreviewGeometry& geometry) {
    const QFontMetricsF metrics(rulerFont());
    const bool inches = layoutPreviewShowsInches(state.unitSystem, state.layout);
    const widgets::DisplayUnits units(inches ? u"imperial" : u"metric");
    const double step = layoutPreviewRulerStepMM(inches);
    const QRectF sheet = geometry.sheetRect();
    const bool mirrored = geometry.mirrored();
    const auto box = [&](double left, double top, const QString& text) {
        return QRectF(left, top, metrics.horizontalAdvance(text) + 1, kRulerFontPx);
    };
    LayoutPreviewRulerLabels labels;

    const double widest = metrics.horizontalAdvance(units.lengthText(geometry.sheetWidthMM(), 0));
    const double top = std::max(sheet.top() - kRulerAbovePx, 2.0);
    const QList<LayoutPreviewTick> across = geometry.ticksAcross(step, widest + kRulerLabelGapPx);
    for (qsizetype i = 0; i < across.size(); ++i) {
        const double at = across[i].pixel;
        if (i == 0) {
            // The origin starts at the sheet's edge and runs inwards.
            const QString origin =
                (inches ? QStringLiteral("in") : state.unitLabel) + QStringLiteral("  0");
            const double width = metrics.horizontalAdvance(origin);
            labels.across.append({origin, box(mirrored ? at - width : at, top, origin)});
            continue;
        }
        const QString text = units.lengthText(across[i].positionMM, 0);
        const QRectF placed = box(at - metrics.horizontalAdvance(text) / 2, top, text);
        if (!placed.adjusted(-kRulerLabelGapPx, 0, kRulerLabelGapPx, 0)
                 .intersects(labels.across.last().box)) {
            labels.across.append({text, placed});
        }
    }
    for (const LayoutPreviewTick& tick : geometry.ticksDown(step, kRulerFontPx + 2)) {
        const QString text = units.lengthText(tick.positionMM, 0);
        const double width = metrics.horizontalAdvance(text);
        const double left = mirrored ? sheet.right() + kVerticalLabelGapPx
                                     : sheet.left() - kVerticalLabelGapPx - width;
        labels.down.append({text, box(left, tick.pixel - kVerticalLabelRisePx, text)});
    }
    return labels;
}

void LayoutPreviewPainter::drawRulers(QPainter& painter,
                                      const LayoutPreviewGeometry& geometry) const {
    const LayoutPreviewRulerLabels labels = LayoutPreviewRulerLabels::of(_state, geometry);
    painter.setFont(rulerFont());
    painter.setPen(_palette.rulerText);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const QList<LayoutPreviewRulerLabel>* ruler : {&labels.across, &labels.down}) {
        for (const LayoutPreviewRulerLabel& label : *ruler) {
            painter.drawText(label.box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                             label.text);
        }
    }
}

}  // namespace vesk::workspace
