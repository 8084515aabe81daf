// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/text_label.h"

#include "widgets/glyphs.h"

namespace vesk::widgets {

// Builds text and glyph labels, tints text, and cuts text to a width while remembering what was
// cut. Both elidedFor overloads go through elided(), which stores the whole text in a dynamic
// property of the owner, and cutTexts() reads those properties back. The record therefore reflects
// the latest cut made for each kind of text.
QLabel* makeTextLabel(QWidget* parent, const QString& objectName, TextStyle style) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    // Keeps text that looks like markup from being rendered as rich text.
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

namespace {

// Indexed by the value of PaintedText, so the order and number of names must follow that enum.
const char* const kCutProperties[] = {"vesk_cut_text", "vesk_cut_frame_label"};

template <typename Metrics, typename Width>
QString elided(QWidget* owner, const Metrics& metrics, const QString& text, Width width,
               PaintedText which) {
    QString shown = metrics.elidedText(text, Qt::ElideRight, width);
    if (owner != nullptr) {
        // Text that fits overwrites the entry with an empty string; otherwise a widget that has
        // grown wide enough would still report its old cut.
        owner->setProperty(kCutProperties[int(which)], shown == text ? QString() : text);
    }
    return shown;
}

}  // namespace

QString elidedFor(QWidget* owner, const QFontMetrics& metrics, const QString& text, int width,
                  PaintedText which) {
    return elided(owner, metrics, text, width, which);
}

QString elidedFor(QWidget* owner, const QFontMetricsF& metrics, const QString& text, qreal width,
                  PaintedText which) {
    return elided(owner, metrics, text, width, which);
}

QStringList cutTexts(const QWidget& owner) {
    QStringList cut;
    for (const char* property : kCutProperties) {
        // A property that was never set converts to an empty string too, so owners that have
        // painted nothing need no special case.
        if (QString text = owner.property(property).toString(); !text.isEmpty()) {
            cut << text;
        }
    }
    return cut;
}

}  // namespace vesk::widgets
