// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/segment_button.h"

#include <QPainter>
#include <QPainterPath>

#include "widgets/theme.h"

namespace vesk::widgets {

SegmentButton::SegmentButton(const QString& objectName, bool leading, QWidget* parent)
    : QAbstractButton(parent), _leading(leading) {
    setObjectName(objectName);
    setCheckable(true);
    setAutoExclusive(false);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::font(TextStyle::labelLarge));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SegmentButton::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 48, 40};
}

void SegmentButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = Theme::current();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(box.adjusted(_leading ? 0 : -radius, 0, _leading ? radius : 0, 0), radius,
                         radius);
    QPainterPath clip;
    clip.addRect(box);
    shape = shape.intersected(clip);
    if (isChecked()) {
        painter.fillPath(shape, theme.color(ColorRole::secondaryContainer));
    }
    if (isEnabled() && underMouse()) {
        QColor layer = theme.color(ColorRole::onSurface);
        layer.setAlphaF(isDown() ? 0.12f : 0.08f);
        painter.fillPath(shape, layer);
    }
    const QColor onSurface = theme.color(ColorRole::onSurface);
    painter.setPen(QPen(isEnabled() ? theme.color(ColorRole::outline)
                                    : blended(theme.color(ColorRole::surface), onSurface, 0.12),
                        1));
    painter.drawPath(shape);
    painter.setPen(!isEnabled()  ? blended(theme.color(ColorRole::surface), onSurface, 0.38)
                   : isChecked() ? theme.color(ColorRole::onSecondaryContainer)
                                 : onSurface);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, width() - 24));
}

}  // namespace vesk::widgets
