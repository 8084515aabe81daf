// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/logic/layout_preview_geometry.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

#include "abi/rip_setting_choices.h"
#include "core/numbers.h"

namespace vesk::workspace {

namespace {

// Places the sheet and its repeated artwork cells on the canvas and converts between layout
// millimetres and canvas pixels. fromSize settles all the values once, in order: sheet size, sheet
// rectangle and scale, cell size and offset, then the repeat counts that depend on them. The other
// methods only read these: itemRect goes from a cell to pixels, visibleColumns and visibleRows go
// from pixels back to cell indexes, and the tick methods place marks. Mirroring touches the
// horizontal axis alone.
constexpr double kSmallestMM = 0.01;
constexpr double kSideMarginsPx = 88;
constexpr double kTopBottomMarginsPx = 62;
constexpr double kSheetDropPx = 10;
constexpr qint64 kMaxFillCount = 1000;
constexpr double kMaxTicks = 10000;
// Beyond 2^53 cell indexes no longer survive the arithmetic in doubles; no such cell can lie on
// a sheet anyway.
constexpr qint64 kMaxRepeatCount = qint64(1) << 53;

// NaN, infinity and anything up to 0.01 give way to the fallback, since these sizes later serve as
// divisors.
double positive(double value, double fallback) {
    return std::isfinite(value) && value > kSmallestMM ? value : fallback;
}

double finiteOr0(double value) {
    return std::isfinite(value) ? value : 0;
}

double canvasExtent(double value) {
    return std::isfinite(value) ? value : 1;
}

// Array mode takes the count as given, fill mode works it out from the room, and any other mode
// shows one cell.
qint64 repeatCount(const QString& mode, qint64 arrayCount, double cellMM, double sheetMM,
                   double offsetMM, double spacingMM) {
    if (mode == rip_choice::kArray) {
        return std::clamp<qint64>(arrayCount, 1, kMaxRepeatCount);
    }
    if (mode != rip_choice::kFill) {
        return 1;
    }
    const double room = core::clampTolerant(sheetMM - offsetMM, 0, HUGE_VAL);
    const double spacing = core::clampTolerant(spacingMM, 0, HUGE_VAL);
    // The last cell needs no gap after it, so one spacing is added to the room: room 100, cell 30
    // and spacing 5 give floor(105 / 35) = 3, and three cells with two gaps fill exactly 100.
    const double n = std::floor((room + spacing) / (cellMM + spacing));
    // NaN (infinite room over infinite spacing) fails the test and counts as 1.
    if (!(n > 0)) {
        // A sheet too small for a whole cell ends here too, so the artwork is still drawn once.
        return 1;
    }
    // Compared while still a double, because casting an infinite or oversized value to qint64 is
    // undefined.
    return n > kMaxFillCount ? kMaxFillCount : static_cast<qint64>(n);
}

// Cells at offset + i × pitch, each `cell` long, that touch [from, to], for i in 0..count-1.
CellSpan touching(double from, double to, double offset, double cell, double pitch, qint64 count) {
    // The negated comparison also sends NaN edges this way, where they fail the test for the first
    // cell and give an empty span.
    if (!(from <= to) || !std::isfinite(pitch) || pitch <= 0) {
        // An infinite pitch leaves only the first cell anywhere near the sheet.
        const bool first = offset <= to && offset + cell >= from;
        return first ? CellSpan{0, 0} : CellSpan{};
    }
    const double last = static_cast<double>(count - 1);
    // Both touching conditions solved for i. With offset 0, cell 30, pitch 35 and the range
    // 40..80, lo is ceil(10 / 35) = 1 and hi is floor(80 / 35) = 2: the cells at 35..65 and
    // 70..100.
    const double lo = std::ceil((from - offset - cell) / pitch);
    const double hi = std::floor((to - offset) / pitch);
    if (!(lo <= hi) || hi < 0 || lo > last) {
        return {};
    }
    // Limited to 0..count-1 before the casts, so both fit a qint64 however far the range reaches.
    return {static_cast<qint64>(std::max(lo, 0.0)), static_cast<qint64>(std::min(hi, last))};
}

QList<LayoutPreviewTick> ticks(double stepMM, double minimumGapPx, double extentMM, double scale,
                               double origin, bool mirrored) {
    QList<LayoutPreviewTick> out;
    if (!(stepMM > 0) || !(scale > 0)) {
        return out;
    }
    // At least one pixel between marks, even when the caller asks for no gap.
    const double gap = std::max(minimumGapPx, 1.0);
    // A sheet far taller than the canvas (a needle-thin page) still gets a bounded list.
    const double stride = std::max(
        {1.0, std::ceil(gap / (stepMM * scale)), std::ceil(extentMM / stepMM / kMaxTicks)});
    // The stride is a whole number, so thinned marks stay on multiples of the step: 10 mm steps at
    // 0.5 pixels per mm with a gap of 12 need ceil(12 / 5) = 3, a mark every 30 mm.
    const double every = stride * stepMM;
    // The added 0.01 mm keeps the mark on the far edge when rounding leaves the quotient just
    // below a whole number.
    const double count = std::floor((extentMM + kSmallestMM) / every);
    out.reserve(static_cast<qsizetype>(count) + 1);
    for (qint64 i = 0; static_cast<double>(i) <= count; ++i) {
        // Multiplied afresh for each mark, so rounding errors do not add up along the ruler.
        const double mm = static_cast<double>(i) * every;
        // Only the pixel position is flipped; `mm` remains the distance from the layout's origin,
        // so mirrored marks count from the right.
        out.append({mm, origin + (mirrored ? extentMM - mm : mm) * scale});
    }
    return out;
}

}  // namespace

LayoutPreviewGeometry LayoutPreviewGeometry::fromSize(QSizeF canvas,
                                                      const records::LayoutSnapshot& snapshot) {
    LayoutPreviewGeometry g(snapshot);
    g._sheetWidthMM = positive(snapshot.pageWidthMM(), fallbackSheetWidthMM);
    g._sheetHeightMM = positive(snapshot.pageHeightMM(), fallbackSheetHeightMM);

    const double canvasWidth = canvasExtent(canvas.width());
    const double canvasHeight = canvasExtent(canvas.height());
    // A canvas smaller than its margins still leaves one pixel, which keeps the drawn width and
    // the scale above zero.
    const double availableWidth = std::max(canvasWidth - kSideMarginsPx, 1.0);
    const double availableHeight = std::max(canvasHeight - kTopBottomMarginsPx, 1.0);
    const double aspect = g._sheetHeightMM / std::max(g._sheetWidthMM, 1.0);
    // The tighter side decides. A canvas of 488 × 462 leaves 400 × 400; a sheet of 200 × 400 mm
    // has aspect 2, so it is drawn 200 wide and 400 high, at scale 1.
    const double drawnWidth = std::max(std::min(availableWidth, availableHeight / aspect), 1.0);
    const double drawnHeight = aspect * drawnWidth;
    // Centred, then moved down, so the space above is larger than the space below: in a canvas 462
    // high, a sheet 400 high has 41 pixels above and 21 below.
    g._sheetRect = QRectF((canvasWidth - drawnWidth) / 2,
                          (canvasHeight - drawnHeight) / 2 + kSheetDropPx, drawnWidth, drawnHeight);
    g._scale = drawnWidth / g._sheetWidthMM;

    g._cellWidthMM = positive(snapshot.imageWidthMM(), fallbackCellMM);
    g._cellHeightMM = positive(snapshot.imageHeightMM(), fallbackCellMM);
    g._spacingMM = core::clampTolerant(snapshot.layoutArraySpacingMM(), 0, HUGE_VAL);
    // A position that is no number draws at the edge rather than nowhere.
    g._imageXMM = finiteOr0(snapshot.imageXMM());
    g._imageYMM = finiteOr0(snapshot.imageYMM());
    // Counted last, since fill mode divides by the cell size and spacing settled above.
    g._columns =
        layoutPreviewRepeatColumns(snapshot, g._cellWidthMM, g._sheetWidthMM, g._spacingMM);
    g._rows = layoutPreviewRepeatRows(snapshot, g._cellHeightMM, g._sheetHeightMM, g._spacingMM);
    return g;
}

double LayoutPreviewGeometry::previewXForMM(double xMM, double widthMM) const {
    // Mirrored, the box's far edge in the layout becomes its left edge on the canvas, so its width
    // comes off too: sheet 200, x 10 and width 50 start at 140.
    const double along = mirrored() ? _sheetWidthMM - xMM - widthMM : xMM;
    return _sheetRect.left() + along * _scale;
}

// Indexes are not checked against the repeat counts; callers take them from the visible spans or
// stay within the counts themselves.
QRectF LayoutPreviewGeometry::itemRect(qint64 column, qint64 row) const {
    const double xMM = _imageXMM + static_cast<double>(column) * (_cellWidthMM + _spacingMM);
    const double yMM = _imageYMM + static_cast<double>(row) * (_cellHeightMM + _spacingMM);
    return QRectF(previewXForMM(xMM, _cellWidthMM), _sheetRect.top() + yMM * _scale,
                  _cellWidthMM * _scale, _cellHeightMM * _scale);
}

CellSpan LayoutPreviewGeometry::visibleColumns(const QRectF& area) const {
    // The area's edges in layout millimetres; mirrored, the layout counts from the right.
    double from = (area.left() - _sheetRect.left()) / _scale;
    double to = (area.right() - _sheetRect.left()) / _scale;
    if (mirrored()) {
        // The pair holds both new values before either is assigned, and the edges change places so
        // that `from` stays the smaller: on a sheet of 200, 20..60 becomes 140..180.
        std::tie(from, to) = std::pair(_sheetWidthMM - to, _sheetWidthMM - from);
    }
    return touching(from, to, _imageXMM, _cellWidthMM, _cellWidthMM + _spacingMM, _columns);
}

CellSpan LayoutPreviewGeometry::visibleRows(const QRectF& area) const {
    const double from = (area.top() - _sheetRect.top()) / _scale;
    const double to = (area.bottom() - _sheetRect.top()) / _scale;
    return touching(from, to, _imageYMM, _cellHeightMM, _cellHeightMM + _spacingMM, _rows);
}

QList<LayoutPreviewTick> LayoutPreviewGeometry::ticksAcross(double stepMM,
                                                            double minimumGapPx) const {
    return ticks(stepMM, minimumGapPx, _sheetWidthMM, _scale, _sheetRect.left(), mirrored());
}

QList<LayoutPreviewTick> LayoutPreviewGeometry::ticksDown(double stepMM,
                                                          double minimumGapPx) const {
    // Never mirrored: rows and their marks count from the top in either case.
    return ticks(stepMM, minimumGapPx, _sheetHeightMM, _scale, _sheetRect.top(), false);
}

qint64 layoutPreviewRepeatColumns(const records::LayoutSnapshot& snapshot, double cellWidthMM,
                                  double sheetWidthMM, double spacingMM) {
    return repeatCount(snapshot.layoutRepeatMode(), snapshot.layoutArrayColumns(), cellWidthMM,
                       sheetWidthMM, snapshot.imageXMM(), spacingMM);
}

qint64 layoutPreviewRepeatRows(const records::LayoutSnapshot& snapshot, double cellHeightMM,
                               double sheetHeightMM, double spacingMM) {
    return repeatCount(snapshot.layoutRepeatMode(), snapshot.layoutArrayRows(), cellHeightMM,
                       sheetHeightMM, snapshot.imageYMM(), spacingMM);
}

int layoutPreviewRotation(qint64 degrees) {
    // The remainder keeps the sign of `degrees`, so -90 arrives here as -90 and leaves as 270.
    const qint64 rest = degrees % 360;
    return static_cast<int>(rest < 0 ? rest + 360 : rest);
}

bool layoutPreviewRotationSwapsAxes(qint64 degrees) {
    const int rotation = layoutPreviewRotation(degrees);
    return rotation == 90 || rotation == 270;
}

int layoutPreviewImageTurn(const records::LayoutSnapshot& snapshot) {
    const int rotation = layoutPreviewRotation(snapshot.imageRotationDegrees());
    // Mirroring reverses the sense of a turn: 90 becomes 270 and the other way round, while 0 and
    // 180 stay as they are.
    return snapshot.effectiveMirrorHorizontal() ? layoutPreviewRotation(-rotation) : rotation;
}

bool layoutPreviewShowsInches(const QString& unitSystem, const records::LayoutSnapshot& snapshot) {
    // Both words are tested so that an explicit "metric" also wins over an imperial layout.
    if (unitSystem == u"imperial" || unitSystem == u"metric") {
        return unitSystem == u"imperial";
    }
    return snapshot.unitSystem() == u"imperial";
}

double layoutPreviewGridMinorMM(bool inches) {
    // A quarter inch, four to each major line; the metric grid has ten.
    return inches ? 6.35 : 10;
}

double layoutPreviewGridMajorMM(bool inches) {
    return inches ? 25.4 : 100;
}

double layoutPreviewRulerStepMM(bool inches) {
    // The same steps as layoutPreviewGridMajorMM; change them together, or ruler marks and major
    // lines drift apart.
    return inches ? 25.4 : 100;
}

}  // namespace vesk::workspace
