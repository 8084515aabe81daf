// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QColor>

#include "widgets/theme.h"

namespace vesk::workspace {

// The canvas's own colours, chosen by the theme's brightness.
struct LayoutPreviewPalette {
    QColor background;
    QColor sheet;
    QColor sheetBorder;
    QColor minorGrid;
    QColor majorGrid;
    QColor rulerText;

    static LayoutPreviewPalette fromBrightness(widgets::Brightness brightness) {
        if (brightness == widgets::Brightness::dark) {
            return {QColor(0xFF090C10), QColor(0xFF151A20), QColor(0xFF56616F),
                    QColor(0xFF27313B), QColor(0xFF3F4C59), QColor(0xFF9AA6B2)};
        }
        return {QColor(0xFFC7CED7), QColor(0xFFFFFFFF), QColor(0xFF20242B),
                QColor(0xFFD2D8DF), QColor(0xFF9AA7B5), QColor(0xFF5C6875)};
    }
    bool operator==(const LayoutPreviewPalette&) const = default;
};

// The selection frame and handles, the same in both themes.
inline const QColor layoutPreviewSelectionBlue{0x16, 0x77, 0xFF};

}  // namespace vesk::workspace
