// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/switch_row.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "widgets/theme.h"
#include "widgets/themed_label.h"

namespace vesk::widgets {

SwitchButton::SwitchButton(const QString& objectName, QWidget* parent) : QAbstractButton(parent) {
    setObjectName(objectName);
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void SwitchButton::paintEvent(QPaintEvent*) {
    const Theme& theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(0, 0, 52, 32).adjusted(1, 1, -1, -1);
    const QColor surface = theme.color(ColorRole::surface);
    const QColor onSurface = theme.color(ColorRole::onSurface);
    const bool on = isChecked();
    QColor fill =
        on ? theme.color(ColorRole::primary) : theme.color(ColorRole::surfaceContainerHighest);
    QColor edge = on ? fill : theme.color(ColorRole::outline);
    QColor thumb = on ? theme.color(ColorRole::onPrimary) : theme.color(ColorRole::outline);
    if (!isEnabled()) {
        fill = on ? blended(surface, onSurface, 0.12) : surface;
        edge = blended(surface, onSurface, 0.12);
        thumb = on ? surface : blended(surface, onSurface, 0.38);
    }
    painter.setPen(QPen(edge, 2));
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // Just inside the edge, which is as wide as a ring and would hide one drawn over it: the
    // secondary colour on the track, the surface colour on the primary fill.
    if (hasFocus()) {
        const QRectF ring = track.adjusted(2, 2, -2, -2);
        painter.setPen(QPen(on ? surface : theme.color(ColorRole::secondary), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(ring, ring.height() / 2, ring.height() / 2);
    }
    const qreal diameter = on ? 24 : 16;
    const QPointF centre(on ? track.right() - 15 : track.left() + 15, track.center().y());
    painter.setPen(Qt::NoPen);
    painter.setBrush(thumb);
    painter.drawEllipse(centre, diameter / 2, diameter / 2);
}

SwitchRow::SwitchRow(const QString& switchName, QWidget* parent)
    : QWidget(parent)
    , _title(new ThemedLabel({}, TextStyle::bodyLarge, ColorRole::onSurface, this))
    , _help(new ThemedLabel({}, TextStyle::bodySmall, ColorRole::onSurfaceVariant, this))
    , _switch(new SwitchButton(switchName, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(_title);
    texts->addWidget(_help);
    // Both wrap, so a long title in a narrow column never pushes the switch out of view.
    _title->setWordWrap(true);
    _help->setWordWrap(true);
    _help->hide();
    row->addLayout(texts, 1);
    row->addWidget(_switch, 0, Qt::AlignVCenter);
}

void SwitchRow::setTexts(const QString& title, const QString& help) {
    _title->setText(title);
    _help->setText(help);
    _help->setVisible(!help.isEmpty());
}

void SwitchRow::setTight() {
    layout()->setContentsMargins(0, 0, 0, 0);
    // Dense rows share their line with other fields; the smaller text keeps a long word of the
    // title within a half-width column.
    _title->setFont(Theme::font(TextStyle::bodyMedium));
}

}  // namespace vesk::widgets
