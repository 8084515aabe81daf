// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QFontMetrics>
#include <QLabel>
#include <QStringList>

#include "widgets/theme.h"

namespace vesk::widgets {

// A plain-text label in one of the theme's text styles.
QLabel* makeTextLabel(QWidget* parent, const QString& objectName, TextStyle style);
// A label showing one glyph of the icon font, `size` pixels square.
QLabel* makeGlyphLabel(QWidget* parent, const QString& glyphName, int size);
// Gives the widget's text a colour role of the current theme. The colour stays until the next
// call: call again when the widget (or its owner) receives a PaletteChange.
void tintText(QWidget* widget, ColorRole role);

// Which of a widget's painted texts: its own, or the label of its field frame.
enum class PaintedText { own, frameLabel };

// `text` as `owner` paints it in `width` pixels: cut with an ellipsis at the end where it is
// longer. The owner keeps the whole text while it is painted cut (cutTexts), so what an operator
// cannot read whole can be found.
QString elidedFor(QWidget* owner, const QFontMetrics& metrics, const QString& text, int width,
                  PaintedText which = PaintedText::own);
QString elidedFor(QWidget* owner, const QFontMetricsF& metrics, const QString& text, qreal width,
                  PaintedText which = PaintedText::own);
// The whole texts `owner` last painted cut; empty when it painted them whole.
QStringList cutTexts(const QWidget& owner);

}  // namespace vesk::widgets
