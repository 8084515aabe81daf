// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "records/layout_snapshot.h"

namespace vesk::workspace {

// The artwork rectangle in millimetres that a drag on the canvas reports: x from the sheet's
// left edge as in the unmirrored layout, y from its top edge.
struct LayoutPreviewRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const LayoutPreviewRect&) const = default;
};

// Indexes first..last, both included; empty when last < first.
struct CellSpan {
    qint64 first = 0;
    qint64 last = -1;

    bool isEmpty() const { return last < first; }
    qint64 count() const { return isEmpty() ? 0 : last - first + 1; }
    bool operator==(const CellSpan&) const = default;
};

// A grid line or ruler mark: where it lies on the sheet in millimetres (as the layout counts,
// from the left or top edge) and at which canvas pixel along its axis.
struct LayoutPreviewTick {
    double positionMM = 0;
    double pixel = 0;

    bool operator==(const LayoutPreviewTick&) const = default;
};

// Where the sheet and the artwork cells of a layout lie on a canvas of a given size, in the
// canvas's logical pixels. Sizes that are not finite or not above 0.01 fall back (a 335 × 500 mm
// sheet, 50 × 50 mm cells) without touching the snapshot.
class LayoutPreviewGeometry {
public:
    static constexpr double fallbackSheetWidthMM = 335;
    static constexpr double fallbackSheetHeightMM = 500;
    static constexpr double fallbackCellMM = 50;

    static LayoutPreviewGeometry fromSize(QSizeF canvas, const records::LayoutSnapshot& snapshot);

    const QRectF& sheetRect() const { return _sheetRect; }
    const records::LayoutSnapshot& snapshot() const { return _snapshot; }
    double sheetWidthMM() const { return _sheetWidthMM; }
    double sheetHeightMM() const { return _sheetHeightMM; }
    // Pixels per millimetre.
    double scale() const { return _scale; }
    double cellWidthMM() const { return _cellWidthMM; }
    double cellHeightMM() const { return _cellHeightMM; }
    double spacingMM() const { return _spacingMM; }
    qint64 columns() const { return _columns; }
    qint64 rows() const { return _rows; }
    bool mirrored() const { return _snapshot.effectiveMirrorHorizontal(); }

    // The cell's pixel rectangle. Mirroring reflects the whole layout about the sheet's
    // vertical centre line, so cell (0, 0) then sits at the right.
    QRectF itemRect(qint64 column, qint64 row) const;
    QRectF selectedRect() const { return itemRect(0, 0); }
    // The canvas x of the left edge of something `widthMM` wide whose layout x is `xMM`.
    double previewXForMM(double xMM, double widthMM) const;

    // The columns and rows whose cells touch `area` (canvas pixels). However many repeats the
    // layout holds, only these need painting or hit-testing.
    CellSpan visibleColumns(const QRectF& area) const;
    CellSpan visibleRows(const QRectF& area) const;

    // Marks every `stepMM` from the sheet's left (top) edge up to its far edge, each placed by
    // its index; across the sheet they follow the mirroring. Where steps come closer than
    // `minimumGapPx` (at least 1) only every n-th is kept, so a huge sheet costs no more marks
    // than the canvas has pixels.
    QList<LayoutPreviewTick> ticksAcross(double stepMM, double minimumGapPx) const;
    QList<LayoutPreviewTick> ticksDown(double stepMM, double minimumGapPx) const;

private:
    explicit LayoutPreviewGeometry(const records::LayoutSnapshot& snapshot) : _snapshot(snapshot) {}

    QRectF _sheetRect;
    records::LayoutSnapshot _snapshot;
    double _sheetWidthMM = fallbackSheetWidthMM;
    double _sheetHeightMM = fallbackSheetHeightMM;
    double _scale = 1;
    double _cellWidthMM = fallbackCellMM;
    double _cellHeightMM = fallbackCellMM;
    double _spacingMM = 0;
    double _imageXMM = 0;
    double _imageYMM = 0;
    qint64 _columns = 1;
    qint64 _rows = 1;
};

// How many repeats the canvas draws across (down): the stored count in "array" mode with no
// upper limit, as many as fit in "fill" mode (at most 1000), otherwise 1.
qint64 layoutPreviewRepeatColumns(const records::LayoutSnapshot& snapshot, double cellWidthMM,
                                  double sheetWidthMM, double spacingMM);
qint64 layoutPreviewRepeatRows(const records::LayoutSnapshot& snapshot, double cellHeightMM,
                               double sheetHeightMM, double spacingMM);

// The artwork's rotation brought into 0..359 (-90 is 270).
int layoutPreviewRotation(qint64 degrees);
// True for 90 and 270: the image is then drawn into a target of exchanged width and height.
bool layoutPreviewRotationSwapsAxes(qint64 degrees);
// The clockwise turn, in 0..359, the canvas gives the soft-proof image inside its cell. The
// print turns the artwork and then reflects it; a mirrored proof arrives already reflected, so
// it is turned the other way, which lands every pixel where the print puts its ink.
int layoutPreviewImageTurn(const records::LayoutSnapshot& snapshot);

// Whether lengths show in inches: the operator's choice when it is "imperial" or "metric",
// else the snapshot's own unit system.
bool layoutPreviewShowsInches(const QString& unitSystem, const records::LayoutSnapshot& snapshot);

// Grid steps and the ruler step in millimetres: a quarter inch and an inch in inches,
// 10 and 100 mm otherwise.
double layoutPreviewGridMinorMM(bool inches);
double layoutPreviewGridMajorMM(bool inches);
double layoutPreviewRulerStepMM(bool inches);

}  // namespace vesk::workspace
