// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/presets/form_rows.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vesk::presets {

using widgets::ColorRole;
using widgets::Theme;

RoleLabel::RoleLabel(ColorRole role, widgets::TextStyle style, QWidget* parent)
    : QLabel(parent), _role(role) {
    setFont(Theme::font(style));
    setTextFormat(Qt::PlainText);
    applyColor();
}

void RoleLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        applyColor();
    }
    QLabel::changeEvent(event);
}

void RoleLabel::applyColor() {
    const QColor color = Theme::current().color(_role);
    if (palette().color(QPalette::WindowText) != color) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, color);
        setPalette(p);
    }
}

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
        fill = on ? widgets::blended(surface, onSurface, 0.12) : surface;
        edge = widgets::blended(surface, onSurface, 0.12);
        thumb = on ? surface : widgets::blended(surface, onSurface, 0.38);
    }
    painter.setPen(QPen(edge, 2));
    painter.setBrush(fill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal diameter = on ? 24 : 16;
    const QPointF centre(on ? track.right() - 15 : track.left() + 15, track.center().y());
    painter.setPen(Qt::NoPen);
    painter.setBrush(thumb);
    painter.drawEllipse(centre, diameter / 2, diameter / 2);
    if (hasFocus()) {
        painter.setPen(QPen(theme.color(ColorRole::secondary), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 16, 16);
    }
}

SwitchRow::SwitchRow(const QString& switchName, QWidget* parent)
    : QWidget(parent)
    , _title(new RoleLabel(ColorRole::onSurface, widgets::TextStyle::bodyLarge, this))
    , _help(new RoleLabel(ColorRole::onSurfaceVariant, widgets::TextStyle::bodySmall, this))
    , _switch(new SwitchButton(switchName, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(_title);
    texts->addWidget(_help);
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

ReadOnlyRow::ReadOnlyRow(QWidget* parent)
    : QWidget(parent)
    , _title(new RoleLabel(ColorRole::onSurface, widgets::TextStyle::bodyLarge, this))
    , _value(new RoleLabel(ColorRole::onSurfaceVariant, widgets::TextStyle::bodyMedium, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    _value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(_title);
    row->addStretch(1);
    row->addWidget(_value);
}

void ReadOnlyRow::setTexts(const QString& title, const QString& value) {
    _title->setText(title);
    _value->setText(value);
}

FormColumn::FormColumn(QWidget* parent)
    : scroll(new QScrollArea(parent)), content(new QWidget), rows(new QVBoxLayout(content)) {
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    content->setMaximumWidth(560);
    rows->setContentsMargins(24, 20, 24, 24);
    rows->setSpacing(12);
    auto* holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(content, 1, Qt::AlignTop);
    line->addStretch(0);
    scroll->setWidget(holder);
}

FormColumn addFormPage(QStackedWidget* pages) {
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    FormColumn form(holder);
    layout->addWidget(form.scroll);
    pages->addWidget(holder);
    return form;
}

}  // namespace vesk::presets
