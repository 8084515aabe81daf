// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/panel_field_frame.h"

#include <cmath>

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWidget>

#include "widgets/text_label.h"
#include "widgets/theme.h"

namespace vesk::widgets {

namespace {

// Paints the border and label of a panel field and decides whether the label fits. paint() picks
// colours from the state flags, cuts a gap in the border for a floated label and then draws the
// label, limited to the width between the paddings. labelCut() measures with the floated font and
// the same slack and limit as paint(), so the tool tip from showCutLabel() matches what is drawn.
// A change to one measurement has to be made in the other.
constexpr qreal kRadius = 4;
constexpr int kLabelGap = 4;

qreal labelRoom(int boxWidth) {
    // A box of 180 leaves 156 pixels; one narrower than 24 leaves 0 and not a negative width.
    return qreal(std::max(0, boxWidth - 2 * PanelFieldFrame::paddingX));
}

}  // namespace

bool PanelFieldFrame::labelCut(const QString& label, int boxWidth) {
    const QFontMetricsF metrics(Theme::font(TextStyle::bodySmall));
    return std::ceil(metrics.horizontalAdvance(label)) + 1 > labelRoom(boxWidth);
}

bool PanelFieldFrame::showCutLabel(QWidget& field, const QString& label, QEvent* event) {
    if (event->type() != QEvent::ToolTip || !field.toolTip().isEmpty() ||
        !labelCut(label, field.width())) {
        return false;
    }
    // The cast depends on the type check above: Qt delivers ToolTip events as QHelpEvent.
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), label, &field);
    return true;
}

void PanelFieldFrame::paint(QPainter& painter, const QRect& box) const {
    const Theme& theme = Theme::current();
    const QColor onSurface = theme.color(ColorRole::onSurface);
    QColor line = theme.color(ColorRole::outline);
    QColor labelColor = theme.color(ColorRole::onSurfaceVariant);
    qreal lineWidth = 1;
    // Disabled outranks focused, and focused outranks hovered.
    if (!enabled) {
        line = withOpacity(onSurface, 0.12);
        labelColor = withOpacity(onSurface, 0.38);
    } else if (focused) {
        line = theme.color(ColorRole::primary);
        labelColor = line;
        lineWidth = 2;
    } else if (hovered) {
        line = onSurface;
    }

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont labelFont = Theme::font(floated ? TextStyle::bodySmall : TextStyle::bodyLarge);
    const QFontMetricsF metrics(labelFont);
    // A pixel of slack: the eliding below measures with fractional advances.
    const qreal labelWidth =
        std::min(std::ceil(metrics.horizontalAdvance(label)) + 1, labelRoom(box.width()));
    // A pen is centred on its path, so insetting by half its width keeps the stroke inside the box
    // at either thickness.
    const QRectF outline =
        QRectF(box).adjusted(lineWidth / 2, lineWidth / 2, -lineWidth / 2, -lineWidth / 2);
    QPainterPath border;
    border.addRoundedRect(outline, kRadius, kRadius);
    if (floated && labelWidth > 0) {
        // The border breaks where the floated label crosses it.
        QPainterPath gap;
        // For a box at 0 and a label 50 wide, the gap runs from 8 to 66, which is 4 pixels beyond
        // the label at each side.
        gap.addRect(QRectF(box.left() + paddingX - kLabelGap, box.top() - 1,
                           labelWidth + 2 * kLabelGap, lineWidth + 2));
        QPainterPath everything;
        everything.addRect(QRectF(box).adjusted(-4, -4, 4, 4));
        painter.setClipPath(everything.subtracted(gap));
    }
    painter.setPen(QPen(line, lineWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
    // The label crosses the gap but is taller than it, so the clip must be lifted before the text
    // is drawn.
    painter.setClipping(false);

    painter.setFont(labelFont);
    painter.setPen(labelColor);
    // The field painted is the device; a label cut here is the field's cut text.
    const QString shown = elidedFor(dynamic_cast<QWidget*>(painter.device()), metrics, label,
                                    labelWidth, PaintedText::frameLabel);
    if (floated) {
        // Centres the label's height on the top edge of the box.
        const QRectF labelBox(box.left() + paddingX, box.top() - metrics.height() / 2, labelWidth,
                              metrics.height());
        painter.drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter, shown);
    } else {
        painter.drawText(box.adjusted(paddingX, 0, -paddingX, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         shown);
    }
    painter.restore();
}

}  // namespace vesk::widgets
