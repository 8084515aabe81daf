// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/setup/connection_mode_selector.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "widgets/theme.h"

namespace vesk::setup {

using widgets::ColorRole;
using widgets::Theme;

ModeSegment::ModeSegment(const QString& objectName, bool leading, QWidget* parent)
    : QAbstractButton(parent), _leading(leading) {
    setObjectName(objectName);
    setCheckable(true);
    setAutoExclusive(false);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::font(widgets::TextStyle::labelLarge));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ModeSegment::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text()) + 48, 40};
}

void ModeSegment::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Theme& theme = Theme::current();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    // A pill cut in two: the leading half is round on the left, the trailing on the right.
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
    painter.setPen(QPen(isEnabled()
                            ? theme.color(ColorRole::outline)
                            : widgets::blended(theme.color(ColorRole::surface), onSurface, 0.12),
                        1));
    painter.drawPath(shape);
    painter.setPen(!isEnabled() ? widgets::blended(theme.color(ColorRole::surface), onSurface, 0.38)
                   : isChecked() ? theme.color(ColorRole::onSecondaryContainer)
                                 : onSurface);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, width() - 24));
}

ConnectionModeSelector::ConnectionModeSelector(QWidget* parent)
    : QWidget(parent)
    , _system(new ModeSegment(QStringLiteral("setup_system_queue"), true, this))
    , _direct(new ModeSegment(QStringLiteral("setup_direct"), false, this)) {
    setObjectName(QStringLiteral("setup_connection_mode"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_system);
    layout->addWidget(_direct);
    connect(_system, &QAbstractButton::clicked, this, [this] {
        _system->setChecked(!_system->isChecked());  // the model decides what is shown
        emit chosen(PrinterConnectionMode::systemQueue);
    });
    connect(_direct, &QAbstractButton::clicked, this, [this] {
        _direct->setChecked(!_direct->isChecked());
        emit chosen(PrinterConnectionMode::direct);
    });
}

void ConnectionModeSelector::setSelected(std::optional<PrinterConnectionMode> mode) {
    _system->setChecked(mode == PrinterConnectionMode::systemQueue);
    _direct->setChecked(mode == PrinterConnectionMode::direct);
}

void ConnectionModeSelector::setTexts(const QString& systemQueue, const QString& direct) {
    _system->setText(systemQueue);
    _direct->setText(direct);
}

}  // namespace vesk::setup
