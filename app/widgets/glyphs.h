// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>
#include <variant>

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

#include "widgets/theme.h"

namespace vesk::widgets {

// Named glyphs of the icon font the application ships ("home", "folder_open", "delete").
// The font is loaded once, on first use.
std::optional<char32_t> glyphCodepoint(QStringView name);
// The glyph as text in glyphFont(); throws core::RangeError for a name the font lacks, so a
// misspelt icon fails where it is built instead of showing an empty box.
QString glyphText(QStringView name);
QFont glyphFont(int pixelSize);

// An icon drawing the glyph at whatever size is asked for. A role is looked up in the current
// theme each time the icon is painted, so it follows a theme change; a disabled icon is drawn
// at 38 % opacity. Throws core::RangeError for an unknown name.
QIcon glyphIcon(QStringView name, std::variant<ColorRole, QColor> color);

}  // namespace vesk::widgets
