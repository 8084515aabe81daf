// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/text_label.h"

#include "widgets/glyphs.h"

namespace vesk::widgets {

QLabel* makeTextLabel(QWidget* parent, const QString& objectName, TextStyle style) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Theme::font(style));
    return label;
}

QLabel* makeGlyphLabel(QWidget* parent, const QString& glyphName, int size) {
    auto* label = new QLabel(glyphText(glyphName), parent);
    label->setFont(glyphFont(size));
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void tintText(QWidget* widget, ColorRole role) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, Theme::current().color(role));
    widget->setPalette(palette);
}

}  // namespace vesk::widgets
