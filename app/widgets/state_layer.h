// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QColor>

class QAbstractButton;
class QPainter;
class QPainterPath;
class QRectF;

namespace vesk::widgets {

// The shade a control lays over itself while it is under the pointer or pressed: its content
// colour at 8 % while hovered (or focused, where a control shows focus the same way) and 12 %
// while pressed. Every control takes its shading from here, so all of them answer alike.
struct StateLayer {
    static constexpr qreal hovered = 0.08;
    static constexpr qreal pressed = 0.12;

    // The opacity for a control that is `down` or `hot`: none while disabled or at rest.
    static qreal opacity(bool enabled, bool down, bool hot);
    // A button's own state: pressed while down, hovered under the pointer or, with
    // `focusShows`, while it has focus.
    static qreal of(const QAbstractButton& button, bool focusShows = false);

    // `content` at `opacity` over `shape`; nothing at 0.
    static void paint(QPainter& painter, const QPainterPath& shape, const QColor& content,
                      qreal opacity);
    static void paint(QPainter& painter, const QRectF& box, const QColor& content, qreal opacity);
    // The 2-pixel ring just inside `box`, for a control whose tint alone would hardly show that
    // it has the focus: in the theme's secondary colour unless `ring` is given, and with a second
    // line of `inner` inside it where the ring alone would vanish on the control's fill.
    static void paintFocusRing(QPainter& painter, const QRectF& box, qreal radius,
                               const QColor& ring = {}, const QColor& inner = {});
};

}  // namespace vesk::widgets
