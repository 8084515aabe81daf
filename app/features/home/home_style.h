// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

// Small helpers Home's widgets share to build and colour their texts.

#include <QLabel>
#include <QPainterPath>

#include "widgets/glyphs.h"
#include "widgets/theme.h"

namespace vesk::home {

inline QLabel* makeText(QWidget* parent, const QString& objectName, widgets::TextStyle style) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setFont(widgets::Theme::font(style));
    return label;
}

inline QLabel* makeGlyph(QWidget* parent, const QString& glyph, int size) {
    auto* label = new QLabel(widgets::glyphText(glyph), parent);
    label->setFont(widgets::glyphFont(size));
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Labels keep the colour they were given until the next call; call again on PaletteChange.
inline void tint(QWidget* widget, widgets::ColorRole role) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, widgets::Theme::current().color(role));
    widget->setPalette(palette);
}

// Fills a card's rounded plate and answers its shape, to clip what the card draws inside.
QPainterPath paintCardPlate(QPainter& painter, const QRect& rect, qreal radius);
// Over what the card drew: the hover or press layer (opacity 0 for none), then the edge, or the
// focus ring when `focused`.
void paintCardFinish(QPainter& painter, const QPainterPath& shape, qreal stateOpacity,
                     bool focused);

}  // namespace vesk::home
