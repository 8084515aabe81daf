// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/setup/setup_row.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "widgets/state_layer.h"
#include "widgets/theme.h"

namespace vesk::setup {

using widgets::ColorRole;
using widgets::Theme;

// Paints a clickable row or card and turns a left click, Space, Return or Enter into clicked(). A
// press sets the pressed flag, and the release clears it and emits only if it happens inside the
// row; painting combines that flag with hover, focus, selection and card style. Clicking does not
// change the selection, which the owner sets through setSelected(). The hover attribute makes Qt
// repaint when the pointer enters or leaves, which the painted tint depends on.
SetupRow::SetupRow(const QString& objectName, QWidget* parent) : QFrame(parent) {
    setObjectName(objectName);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void SetupRow::setSelected(bool selected) {
    if (selected != _selected) {
        _selected = selected;
        update();
    }
}

void SetupRow::setCard(bool card) {
    _card = card;
    update();
}

void SetupRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = Theme::current();
    const qreal radius = _card ? 12 : 0;
    QPainterPath shape;
    // The half-pixel inset keeps the 1-wide outline inside the widget: at width 200 the path runs
    // from 0.5 to 199.5, and the pen covers 0 to 200.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (_selected) {
        painter.fillPath(shape, theme.color(ColorRole::primaryContainer));
    }
    const bool hot = underMouse() || hasFocus();
    widgets::StateLayer::paint(painter, shape, theme.color(ColorRole::onSurface),
                               widgets::StateLayer::opacity(isEnabled(), _pressed && hot, hot));
    if (_card) {
        painter.setPen(
            QPen(theme.color(_selected ? ColorRole::primary : ColorRole::outlineVariant), 1));
        painter.drawPath(shape);
    }
    // The tint alone hardly shows which row Space would pick.
    if (hasFocus()) {
        widgets::StateLayer::paintFocusRing(painter, QRectF(rect()), radius);
    }
}

void SetupRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        _pressed = true;
        update();
    }
    QFrame::mousePressEvent(event);
}

void SetupRow::mouseReleaseEvent(QMouseEvent* event) {
    // The flag is cleared before clicked() is emitted and for any button, so a release outside the
    // row cancels the click.
    const bool wasPressed = _pressed;
    _pressed = false;
    update();
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->pos())) {
        emit clicked();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void SetupRow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        // Returning without the base call leaves the event accepted, so Return does not travel on
        // to a dialog's default button.
        emit clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace vesk::setup
