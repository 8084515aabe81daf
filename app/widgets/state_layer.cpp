// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/state_layer.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include "widgets/theme.h"

namespace vesk::widgets {

// Turns a control's state into a single opacity and lays the content colour over the control at
// that strength. The value from opacity(), which of() fills in from a button, is what paint()
// takes; at 0 nothing is drawn. The focus ring is separate from this shading and restores the
// painter's state when done.
qreal StateLayer::opacity(bool enabled, bool down, bool hot) {
    if (!enabled) {
        return 0;
    }
    // Pressed wins over hovered, so a button held down under the pointer gets 0.12, not the sum.
    return down ? pressed : hot ? hovered : 0;
}

qreal StateLayer::of(const QAbstractButton& button, bool focusShows) {
    return opacity(button.isEnabled(), button.isDown(),
                   button.underMouse() || (focusShows && button.hasFocus()));
}

void StateLayer::paint(QPainter& painter, const QPainterPath& shape, const QColor& content,
                       qreal opacity) {
    if (opacity > 0) {
        painter.fillPath(shape, withOpacity(content, opacity));
    }
}

void StateLayer::paint(QPainter& painter, const QRectF& box, const QColor& content, qreal opacity) {
    if (opacity > 0) {
        painter.fillRect(box, withOpacity(content, opacity));
    }
}

void StateLayer::paintFocusRing(QPainter& painter, const QRectF& box, qreal radius,
                                const QColor& ring, const QColor& inner) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ring.isValid() ? ring : Theme::current().color(ColorRole::secondary), 2));
    // A 2-pixel pen straddles its path, so a path 1 inside the box covers 0 to 2 pixels from the
    // edge. The radius shrinks equally to keep the corners concentric, and stops at 0 for square
    // boxes.
    const qreal outerRadius = std::max<qreal>(0, radius - 1);
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), outerRadius, outerRadius);
    if (inner.isValid()) {
        painter.setPen(QPen(inner, 2));
        // With its path 3 inside, this line covers 2 to 4 pixels and touches the ring without
        // overlapping it.
        const qreal innerRadius = std::max<qreal>(0, radius - 3);
        painter.drawRoundedRect(box.adjusted(3, 3, -3, -3), innerRadius, innerRadius);
    }
    painter.restore();
}

}  // namespace vesk::widgets
