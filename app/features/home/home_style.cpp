// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/home/home_style.h"

#include <QPainter>

#include "widgets/state_layer.h"

namespace vesk::home {

using widgets::ColorRole;

// Paints the shared first and last layers of a card: the fill hands back its outline, and the
// finish lays the state layer and the edge along that same outline. Both read the current theme at
// each call, so a repaint is enough after a theme change.
QPainterPath paintCardPlate(QPainter& painter, const QRect& rect, qreal radius) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Half a pixel in on each side lets a one-pixel edge cover whole pixels: the line centred on
    // 0.5 fills pixel 0 exactly.
    shape.addRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, widgets::Theme::current().color(ColorRole::surfaceContainerLow));
    return shape;
}

void paintCardFinish(QPainter& painter, const QPainterPath& shape, qreal stateOpacity,
                     bool focused) {
    const widgets::Theme& theme = widgets::Theme::current();
    widgets::StateLayer::paint(painter, shape, theme.color(ColorRole::onSurface), stateOpacity);
    painter.setPen(QPen(theme.color(focused ? ColorRole::secondary : ColorRole::outlineVariant),
                        focused ? 2 : 1));
    // drawPath() fills as well as strokes, so a brush left set would cover the card.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

}  // namespace vesk::home
