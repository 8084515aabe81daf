// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/segment_button.h"

#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

#include "widgets/glyphs.h"
#include "widgets/state_layer.h"
#include "widgets/text_label.h"
#include "widgets/theme.h"

namespace vesk::widgets {

namespace {

// Paints a checkable button as one piece of a joined row, with a glyph, a word or both centred in
// it. widthFor() tells the layout how much room the content wants and paintEvent() spends it, so
// the two must agree on glyph size, gap and padding. Setters that change the content ask for a new
// layout as well as a repaint.
constexpr int kGlyphPx = 18;
constexpr int kGap = 6;

}  // namespace

SegmentButton::SegmentButton(const QString& objectName, SegmentEdge edge, QWidget* parent)
    : QAbstractButton(parent), _edge(edge) {
    setObjectName(objectName);
    setCheckable(true);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::font(TextStyle::labelLarge));
    setFixedHeight(kHeight);
}

SegmentButton* SegmentButton::pillHalf(const QString& objectName, SegmentEdge edge,
                                       QWidget* parent) {
    auto* half = new SegmentButton(objectName, edge, parent);
    // sizeHint() takes its height from minimumHeight(), so this replaces kHeight there too.
    half->setFixedHeight(40);
    half->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Unlike the plain segment, which takes focus by Tab only, a half also takes it on a click.
    half->setFocusPolicy(Qt::StrongFocus);
    half->_showsFocusRing = false;
    half->_padding = 24;
    return half;
}

void SegmentButton::setGlyph(const QString& glyphName) {
    // An unknown name throws before the assignment, so the old glyph stays in place.
    _glyph = glyphName.isEmpty() ? QString() : glyphText(glyphName);
    updateGeometry();
    update();
}

void SegmentButton::setMarksChecked(bool marks) {
    _marksChecked = marks;
    updateGeometry();
    update();
}

void SegmentButton::setPadding(int padding) {
    _padding = padding;
    updateGeometry();
    update();
}

void SegmentButton::setShowsText(bool shows) {
    // An unchanged state asks for nothing, so a caller may set this on every resize without
    // starting another layout.
    if (shows != _showsText) {
        _showsText = shows;
        updateGeometry();
        update();
    }
}

// With a padding of 16, a glyph and a 50 px word this is 32 + 18 + 6 + 50 = 106; the glyph alone
// needs 50. With neither, 32 is raised to kHeight.
int SegmentButton::widthFor(bool withText) const {
    const int glyph = _glyph.isEmpty() && !_marksChecked ? 0 : kGlyphPx;
    const int gap = glyph && withText ? kGap : 0;
    const int word = withText ? fontMetrics().horizontalAdvance(text()) : 0;
    return std::max(kHeight, 2 * _padding + glyph + gap + word);
}

void SegmentButton::focusInEvent(QFocusEvent* event) {
    // hasFocus() cannot tell how the focus came, so the reason is noted here. Focus from a click
    // or from the window becoming active again shows no ring.
    _keyboardFocus =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void SegmentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = Theme::current();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    QPainterPath shape;
    // The rectangles below overlap the pill; the default odd-even rule would leave holes where
    // they do.
    shape.setFillRule(Qt::WindingFill);
    shape.addRoundedRect(box, radius, radius);
    // Covers all but the right end, which squares off the left one. A middle segment gets both
    // rectangles and ends up with four square corners.
    if (_edge != SegmentEdge::first) {
        shape.addRect(box.adjusted(0, 0, -radius, 0));
    }
    if (_edge != SegmentEdge::last) {
        shape.addRect(box.adjusted(radius, 0, 0, 0));
    }
    // Merges the parts into one outline, as drawPath() below would otherwise also stroke the edges
    // inside the segment.
    shape = shape.simplified();

    const QColor surface = theme.color(ColorRole::surface);
    const QColor onSurface = theme.color(ColorRole::onSurface);
    const bool enabled = isEnabled();
    if (isChecked()) {
        painter.fillPath(shape, enabled ? theme.color(ColorRole::secondaryContainer)
                                        : blended(surface, onSurface, 0.12));
    }
    const QColor content = !enabled      ? blended(surface, onSurface, 0.38)
                           : isChecked() ? theme.color(ColorRole::onSecondaryContainer)
                                         : onSurface;
    StateLayer::paint(painter, shape, content,
                      StateLayer::opacity(enabled, isDown(), underMouse()));
    const bool ring = _showsFocusRing && hasFocus() && _keyboardFocus;
    const QColor outline = !enabled ? blended(surface, onSurface, 0.12)
                           : ring   ? theme.color(ColorRole::secondary)
                                    : theme.color(ColorRole::outline);
    painter.setPen(QPen(outline, ring ? 2 : 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);

    // widthFor() reserves the mark's room in both states, but an unchecked segment has no glyph
    // here, so its word is centred alone.
    const QString glyph = !_marksChecked ? _glyph : isChecked() ? glyphText(u"check") : QString();
    const int glyphWidth = glyph.isEmpty() ? 0 : kGlyphPx;
    const int gap = glyphWidth && _showsText ? kGap : 0;
    const int contentWidth =
        glyphWidth + gap + (_showsText ? fontMetrics().horizontalAdvance(text()) : 0);
    // Centred, but no nearer to the left edge than half the padding. At 60 px wide with a padding
    // of 16 and 74 px of content, x is 8 rather than -7; after the glyph it is 32, which leaves 60
    // - 32 - 8 = 20 px for the shortened word.
    int x = std::max(_padding / 2, (width() - contentWidth) / 2);
    painter.setPen(content);
    if (!glyph.isEmpty()) {
        painter.setFont(glyphFont(kGlyphPx));
        painter.drawText(QRect(x, (height() - kGlyphPx) / 2, kGlyphPx, kGlyphPx), Qt::AlignCenter,
                         glyph);
        x += kGlyphPx + kGap;
    }
    if (_showsText) {
        painter.setFont(font());
        const int room = std::max(0, width() - x - _padding / 2);
        painter.drawText(QRect(x, 0, room, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         elidedFor(this, fontMetrics(), text(), room));
    }
}

}  // namespace vesk::widgets
