// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/layout_preview_canvas.h"

#include <cmath>
#include <utility>

#include <QEnterEvent>
#include <QFutureWatcher>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointingDevice>

#include "features/workspace/layout_preview_painter.h"

namespace vesk::workspace {

namespace {

// The arrow reaches 9 pixels from the centre along its axis and its wider pen adds 2, so 11 of the
// 12 pixels on each side are used; a longer arrow or wider pen needs a larger square.
constexpr int kDiagonalCursorPx = 24;
// How far the selection's frame and handles, and their smoothed edges, reach beyond the cell.
constexpr double kSelectionReachPx = 8;

// The double arrow shown in place of a system cursor over the corner handles: the desktop's
// diagonal resize cursors differ too much between themes to say which way a corner goes.
class DiagonalCursor : public QWidget {
public:
    explicit DiagonalCursor(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("layout_preview_diagonal_cursor"));
        // The arrow sits right under the pointer, so without this it would take the presses and
        // moves meant for the canvas.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Leaves the canvas showing through around the arrow instead of a filled square.
        setAttribute(Qt::WA_NoSystemBackground);
        resize(kDiagonalCursorPx, kDiagonalCursorPx);
        hide();
    }

    // Rising: from lower left to upper right (the top-right and bottom-left corners).
    void setRising(bool rising) {
        if (rising != _rising) {
            _rising = rising;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.translate(width() / 2.0, height() / 2.0);
        // The y axis points down, so a positive angle turns clockwise: -45 lifts the right end of
        // the horizontal arrow, 45 lowers it.
        painter.rotate(_rising ? -45 : 45);
        QPainterPath arrow;
        arrow.moveTo(-9, 0);
        arrow.lineTo(9, 0);
        arrow.moveTo(-5, -4);
        arrow.lineTo(-9, 0);
        arrow.lineTo(-5, 4);
        arrow.moveTo(5, -4);
        arrow.lineTo(9, 0);
        arrow.lineTo(5, 4);
        // White goes first and wider: the black line on top covers 2 of its 4 pixels, leaving a
        // one-pixel outline on each side that keeps the arrow visible over dark artwork.
        for (const auto& [color, width] :
             {std::pair{QColor(Qt::white), 4.0}, std::pair{QColor(Qt::black), 2.0}}) {
            painter.strokePath(arrow,
                               QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        }
    }

private:
    bool _rising = false;
};

// An event without a device counts as a mouse. Touch and pen input can drag, but it leaves no
// hover state and shows no double arrow.
bool isMouse(const QMouseEvent* event) {
    return event->pointingDevice() == nullptr ||
           event->pointingDevice()->type() == QInputDevice::DeviceType::Mouse;
}

}  // namespace

// An empty `runner` selects the cache's default constructor, since a cache holding an empty
// function could not start a build.
LayoutPreviewCanvas::LayoutPreviewCanvas(QWidget* parent, LayoutPreviewCache::Runner runner)
    : QWidget(parent)
    , _cache(runner ? LayoutPreviewCache(std::move(runner)) : LayoutPreviewCache())
    , _diagonalCursor(new DiagonalCursor(this)) {
    // The painted surface keeps its own picture, so pointer feedback never redraws the sheet.
    setObjectName(QStringLiteral("layout_preview_repaint_boundary"));
    // Moves must arrive with no button held too, or hovering over a handle would go unnoticed.
    setMouseTracking(true);
    // Qt no longer clears the background before a paint, so paintEvent() has to cover its whole
    // region itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

LayoutPreviewCanvas::~LayoutPreviewCanvas() = default;

void LayoutPreviewCanvas::setState(LayoutPreviewState state) {
    // The new state is stored even when it looks the same, so state() and the next drag move read
    // the latest one; only the repaint is saved.
    if (state.drawsLike(_state)) {
        _state = std::move(state);
        return;
    }
    const LayoutPreviewState before = std::exchange(_state, std::move(state));
    // Started before the next paint can run, so awaitsTextures() finds the builds under way and
    // the last picture stays up meanwhile.
    prepareTextures();
    invalidate(changedArea(before));
}

// Compares both layouts at the current size. A difference in the sheet, units, display mode or
// textures gives the whole canvas; otherwise the result is the box around the old and the new
// cells.
QRect LayoutPreviewCanvas::changedArea(const LayoutPreviewState& before) const {
    const LayoutPreviewGeometry was =
        LayoutPreviewGeometry::fromSize(QSizeF(size()), before.layout);
    const LayoutPreviewGeometry is = layoutGeometry();
    // Images are compared by cache key rather than by pixels; -1 stands for no image, so adding or
    // removing a texture counts as a change.
    const auto texture = [](const std::optional<QImage>& image) {
        return image ? image->cacheKey() : qint64(-1);
    };
    const bool sameSheet =
        was.sheetRect() == is.sheetRect() && was.sheetWidthMM() == is.sheetWidthMM() &&
        was.sheetHeightMM() == is.sheetHeightMM() && was.mirrored() == is.mirrored() &&
        layoutPreviewShowsInches(before.unitSystem, before.layout) ==
            layoutPreviewShowsInches(_state.unitSystem, _state.layout) &&
        before.unitLabel == _state.unitLabel && before.displayMode == _state.displayMode &&
        texture(before.colorImage) == texture(_state.colorImage) &&
        texture(before.whiteImage) == texture(_state.whiteImage);
    if (!sameSheet) {
        return rect();
    }
    // Only the cells moved or changed size: the rest of the picture stays as it is.
    const auto cells = [](const LayoutPreviewGeometry& geometry) {
        // The first cell joined with the one in the last column and row spans the whole grid; with
        // a single cell both are the same rectangle.
        return geometry.selectedRect().united(
            geometry.itemRect(geometry.columns() - 1, geometry.rows() - 1));
    };
    // Clipped to the sheet first and widened afterwards, so handles on the sheet's edge keep their
    // margin: cells ending at x = 500 on a sheet ending at 450 give 450, then 458. Rounding
    // outwards keeps partly covered pixels.
    return cells(was)
               .united(cells(is))
               .intersected(is.sheetRect())
               .adjusted(-kSelectionReachPx, -kSelectionReachPx, kSelectionReachPx,
                         kSelectionReachPx)
               .toAlignedRect() &
           rect();
}

// Prepares both textures whatever the display mode, so a later switch of mode can find its texture
// ready.
void LayoutPreviewCanvas::prepareTextures() {
    for (const std::optional<QImage>* texture : {&_state.colorImage, &_state.whiteImage}) {
        if (!*texture || _cache.isPrepared(**texture)) {
            continue;
        }
        // One watcher per texture and call. A texture still being built is watched again through
        // the same future, which costs at most an extra update().
        auto* watcher = new QFutureWatcher<void>(this);
        // Connected before setFuture(), so a build that finishes at once is still noticed.
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
            watcher->deleteLater();
            // No invalidate() is needed: a picture held back for this texture is still marked
            // stale, so the next paint draws it anew.
            update();
        });
        watcher->setFuture(_cache.prepare(**texture));
    }
}

// Counts only the textures the display mode draws: in color mode a white texture still being built
// holds nothing up. A texture the cache does not hold is not awaited either; the paint then builds
// it itself.
bool LayoutPreviewCanvas::awaitsTextures() const {
    const auto awaits = [this](const std::optional<QImage>& texture) {
        return texture && _cache.isBuilding(*texture);
    };
    switch (_state.displayMode) {
        case LayoutPreviewDisplayMode::color:
            return awaits(_state.colorImage);
        case LayoutPreviewDisplayMode::white:
            return awaits(_state.whiteImage);
        case LayoutPreviewDisplayMode::overlay:
            return awaits(_state.colorImage) || awaits(_state.whiteImage);
    }
    return false;
}

LayoutPreviewGeometry LayoutPreviewCanvas::layoutGeometry() const {
    return LayoutPreviewGeometry::fromSize(QSizeF(size()), _state.layout);
}

qreal LayoutPreviewCanvas::pictureRatio() const {
    // The zoom view resizes the canvas, so the display's ratio is all the picture needs; one
    // beyond 8 device pixels per pixel would cost far more than it shows.
    return std::min(devicePixelRatioF(), 8.0);
}

void LayoutPreviewCanvas::invalidate(QRect area) {
    _pictureStale = true;
    // A null area means the whole canvas, which is also what changedArea() yields when its box
    // misses the canvas entirely.
    update(area.isNull() ? rect() : area);
}

void LayoutPreviewCanvas::paintEvent(QPaintEvent* event) {
    const qreal ratio = pictureRatio();
    const QRect wanted = event->region().boundingRect();
    const bool kept = _shown && _pictureRatio == ratio && _pictureCanvasSize == size() &&
                      _pictureArea.contains(wanted);
    // A picture that only lacks new textures stays up until they are ready: building them here
    // would hold up the frame.
    if (!kept || (_pictureStale && !awaitsTextures())) {
        // Only the part the view around shows: zoomed in, the canvas is many times larger than
        // that, and a drag repaints on every move.
        _pictureArea = (visibleRegion().boundingRect() | wanted) & rect();
        // A copy, because _state may move on while its textures are being built; paints in between
        // go on drawing this one.
        _shown = _state;
        _shownPalette =
            LayoutPreviewPalette::fromBrightness(widgets::Theme::current().brightness());
        _pictureCanvasSize = size();
        _pictureRatio = ratio;
        _pictureStale = false;
        emit painted();
    }
    // Pointer feedback repaints only its neighbourhood: the paint event's region clips it.
    QPainter painter(this);
    const LayoutPreviewPainter picture(*_shown, _shownPalette, _cache);
    // The ratios differ only where pictureRatio() capped the display's: at 10 device pixels per
    // pixel the picture is painted into an image at 8 and stretched over the area.
    if (ratio == painter.device()->devicePixelRatioF()) {
        picture.draw(painter, size(), ratio, _pictureArea);
    } else {
        painter.drawImage(QRectF(_pictureArea), picture.paint(size(), ratio, _pictureArea));
    }
}

void LayoutPreviewCanvas::resizeEvent(QResizeEvent*) {
    invalidate();
}

void LayoutPreviewCanvas::changeEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::PaletteChange:  // a theme change
        case QEvent::LayoutDirectionChange:
            invalidate();
            break;
        case QEvent::ActivationChange:
            // The window lost the pointer's grab: a drag ends here, committed once.
            if (!isActiveWindow()) {
                endDrag();
            }
            break;
        default:
            break;
    }
    QWidget::changeEvent(event);
}

void LayoutPreviewCanvas::hideEvent(QHideEvent* event) {
    // A hidden canvas may not see the button's release, so the drag is committed here.
    endDrag();
    setPointerInside(false);
    QWidget::hideEvent(event);
}

// The order of the tests matters: _drag.press() runs only for the left button with no drag armed,
// so a second press cannot restart a drag in progress.
void LayoutPreviewCanvas::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || _drag.isArmed() ||
        !_drag.press(event->position(), layoutGeometry())) {
        event->ignore();  // the view around the canvas pans
        return;
    }
    _mouseDrag = isMouse(event);
    trackPointer(event->position());
    updateCursor();
}

void LayoutPreviewCanvas::mouseMoveEvent(QMouseEvent* event) {
    if (isMouse(event)) {
        trackPointer(event->position());
    }
    if (_drag.isArmed()) {
        // The geometry is worked out anew for each move, so a layout set in answer to the previous
        // rectChanged() is what this move is measured against.
        if (const std::optional<LayoutPreviewRect> moved =
                _drag.move(event->position(), layoutGeometry())) {
            emit rectChanged(*moved);
        }
        // Hover stays as it was during a drag; the release brings it up to date.
        return;
    }
    if (isMouse(event)) {
        setHovered(layoutPreviewHitTest(layoutGeometry(), event->position()));
    } else {
        event->ignore();
    }
}

void LayoutPreviewCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !_drag.isArmed()) {
        event->ignore();
        return;
    }
    endDrag();
    if (isMouse(event)) {
        setHovered(layoutPreviewHitTest(layoutGeometry(), event->position()));
    }
}

// Shared by release, hiding and loss of activation. Whichever comes first ends the drag and later
// calls return at once, so rectCommitted() is emitted once. A press that never became a drag
// commits nothing.
void LayoutPreviewCanvas::endDrag() {
    if (!_drag.isArmed()) {
        return;
    }
    const bool started = _drag.release();
    _mouseDrag = false;
    updateCursor();
    if (started) {
        // Emitted last, so a slot that calls back into the canvas finds the drag already over.
        emit rectCommitted();
    }
}

void LayoutPreviewCanvas::enterEvent(QEnterEvent* event) {
    setPointerInside(true);
    trackPointer(event->position());
    QWidget::enterEvent(event);
}

void LayoutPreviewCanvas::leaveEvent(QEvent* event) {
    setPointerInside(false);
    QWidget::leaveEvent(event);
}

void LayoutPreviewCanvas::trackPointer(QPointF at) {
    _pointer = at;
    // While a button is held, moves keep arriving from outside the canvas, so the position decides
    // rather than the enter and leave events alone.
    setPointerInside(rect().contains(at.toPoint()));
    if (_diagonalCursor->isVisible()) {
        // Centres the arrow on the pointer: at (100, 50) its corner goes to (88, 38).
        _diagonalCursor->move((at - QPointF(kDiagonalCursorPx, kDiagonalCursorPx) / 2).toPoint());
    }
}

void LayoutPreviewCanvas::setPointerInside(bool inside) {
    if (inside == _pointerInside) {
        return;
    }
    _pointerInside = inside;
    // Forgets the hovered handle only; an armed drag keeps its own, which updateCursor() prefers.
    if (!inside) {
        _hovered.reset();
    }
    updateCursor();
}

void LayoutPreviewCanvas::setHovered(std::optional<LayoutPreviewHandle> handle) {
    if (handle != _hovered) {
        _hovered = handle;
        updateCursor();
    }
}

void LayoutPreviewCanvas::updateCursor() {
    const std::optional<LayoutPreviewHandle> handle = _drag.isArmed() ? _drag.handle() : _hovered;
    // The cast holds because the constructor puts nothing but a DiagonalCursor in this field.
    auto* diagonal = static_cast<DiagonalCursor*>(_diagonalCursor);
    // The arrow needs a corner handle and the pointer on the canvas, and during a drag also that a
    // mouse began it, since trackPointer() does not follow other devices' moves.
    const bool painted = handle && layoutPreviewHandleIsCorner(*handle) && _pointerInside &&
                         (!_drag.isArmed() || _mouseDrag);
    if (painted) {
        diagonal->setRising(*handle == LayoutPreviewHandle::topRight ||
                            *handle == LayoutPreviewHandle::bottomLeft);
        diagonal->move((_pointer - QPointF(kDiagonalCursorPx, kDiagonalCursorPx) / 2).toPoint());
        diagonal->raise();
    }
    diagonal->setVisible(painted);

    if (!handle) {
        unsetCursor();
        return;
    }
    switch (*handle) {
        case LayoutPreviewHandle::move:
            setCursor(_drag.isArmed() ? Qt::ClosedHandCursor : Qt::OpenHandCursor);
            break;
        case LayoutPreviewHandle::top:
        case LayoutPreviewHandle::bottom:
            setCursor(Qt::SizeVerCursor);
            break;
        case LayoutPreviewHandle::left:
        case LayoutPreviewHandle::right:
            setCursor(Qt::SizeHorCursor);
            break;
        default:
            setCursor(Qt::BlankCursor);  // the painted double arrow stands in
            break;
    }
}

}  // namespace vesk::workspace
