// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/dialog_surface.h"

#include <QPainter>
#include <QWidget>

#include "widgets/theme.h"

namespace vesk::widgets {

// Paints a dialog's background and then its edge on top, in the current theme's colours.
void paintDialogSurface(QWidget& dialog) {
    const Theme& theme = Theme::current();
    QPainter painter(&dialog);
    painter.fillRect(dialog.rect(), theme.color(ColorRole::surfaceContainerHigh));
    painter.setPen(theme.color(ColorRole::outlineVariant));
    // A one-pixel pen draws one pixel past the rectangle's size, so shrinking it keeps the right
    // and bottom edges visible.
    painter.drawRect(dialog.rect().adjusted(0, 0, -1, -1));
}

}  // namespace vesk::widgets
