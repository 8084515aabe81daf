// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QLabel>

#include "widgets/theme.h"

namespace vesk::widgets {

// A plain-text label in one of the theme's text styles.
QLabel* makeTextLabel(QWidget* parent, const QString& objectName, TextStyle style);
// A label showing one glyph of the icon font, `size` pixels square.
QLabel* makeGlyphLabel(QWidget* parent, const QString& glyphName, int size);
// Gives the widget's text a colour role of the current theme. The colour stays until the next
// call: call again when the widget (or its owner) receives a PaletteChange.
void tintText(QWidget* widget, ColorRole role);

}  // namespace vesk::widgets
