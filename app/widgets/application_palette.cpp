// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/application_palette.h"

#include <QColor>

namespace vesk::widgets {

namespace {

// The roles of one scheme of the seed colour 0xFF1A73E8, as ARGB values.
struct SchemeRoles {
    // The schemes below are filled by position, so a field added or moved here needs the same
    // change in kLight and kDark. All fields have one type, and a mix-up would still compile.
    QRgb surface;
    QRgb onSurface;
    QRgb surfaceContainerLowest;
    QRgb surfaceContainer;
    QRgb surfaceContainerHigh;
    QRgb primary;
    QRgb onPrimary;
    QRgb onSurfaceVariant;
    QRgb outlineVariant;
    QRgb inverseSurface;
    QRgb inverseOnSurface;
};

constexpr SchemeRoles kLight{
    0xFFF9F9FF, 0xFF1A1B20, 0xFFFFFFFF, 0xFFEDEDF4, 0xFFE7E8EE, 0xFF415F91,
    0xFFFFFFFF, 0xFF44474E, 0xFFC4C6D0, 0xFF2F3036, 0xFFF0F0F7,
};

// Same field order as kLight; onSurfaceVariant and outlineVariant hold its two greys exchanged.
constexpr SchemeRoles kDark{
    0xFF111318, 0xFFE2E2E9, 0xFF0C0E13, 0xFF1D2024, 0xFF282A2F, 0xFFAAC7FF,
    0xFF0A305F, 0xFFC4C6D0, 0xFF44474E, 0xFFE2E2E9, 0xFF2F3036,
};

}  // namespace

// Calling setColor() without a group writes the active, inactive and disabled groups alike, so the
// disabled colours must be set last.
QPalette applicationPalette(bool dark) {
    const SchemeRoles& r = dark ? kDark : kLight;
    QPalette palette;
    // fromRgba() takes the alpha from the value, which the QColor constructor for a QRgb would
    // ignore.
    palette.setColor(QPalette::Window, QColor::fromRgba(r.surface));
    palette.setColor(QPalette::WindowText, QColor::fromRgba(r.onSurface));
    palette.setColor(QPalette::Base, QColor::fromRgba(r.surfaceContainerLowest));
    palette.setColor(QPalette::AlternateBase, QColor::fromRgba(r.surfaceContainer));
    palette.setColor(QPalette::Text, QColor::fromRgba(r.onSurface));
    palette.setColor(QPalette::Button, QColor::fromRgba(r.surfaceContainerHigh));
    palette.setColor(QPalette::ButtonText, QColor::fromRgba(r.onSurface));
    palette.setColor(QPalette::BrightText, QColor::fromRgba(r.inverseOnSurface));
    palette.setColor(QPalette::Highlight, QColor::fromRgba(r.primary));
    palette.setColor(QPalette::HighlightedText, QColor::fromRgba(r.onPrimary));
    palette.setColor(QPalette::Link, QColor::fromRgba(r.primary));
    palette.setColor(QPalette::LinkVisited, QColor::fromRgba(r.primary));
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgba(r.onSurfaceVariant));
    // The inverse pair makes tooltips dark in the light scheme and light in the dark one.
    palette.setColor(QPalette::ToolTipBase, QColor::fromRgba(r.inverseSurface));
    palette.setColor(QPalette::ToolTipText, QColor::fromRgba(r.inverseOnSurface));
    palette.setColor(QPalette::Mid, QColor::fromRgba(r.outlineVariant));
    // Disabled text is the normal text colour at 38 % opacity, so it fades towards whatever lies
    // behind it.
    QColor disabled = QColor::fromRgba(r.onSurface);
    disabled.setAlphaF(0.38f);
    // Only these three roles differ when disabled; the others keep the colour set above.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabled);
    }
    return palette;
}

}  // namespace vesk::widgets
