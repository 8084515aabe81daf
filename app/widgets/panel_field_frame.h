// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class QEvent;
class QPainter;
class QWidget;

namespace vesk::widgets {

// The outlined, dense box of the panel fields (corner radius 4) with its label floating in a
// gap of the top border, or resting inside the box while the field is empty and unfocused.
struct PanelFieldFrame {
    // The floated label's half height sits above the box.
    static constexpr int labelOverhang = 7;
    static constexpr int boxHeight = 40;
    static constexpr int paddingX = 12;

    QString label;
    bool floated = true;
    bool focused = false;
    bool hovered = false;
    bool enabled = true;

    // The box inside a field of `width` whose top is 0.
    static QRect box(int width) { return {0, labelOverhang, width, boxHeight}; }

    void paint(QPainter& painter, const QRect& box) const;

    // Whether the floated label is cut with an ellipsis in a box `boxWidth` wide.
    static bool labelCut(const QString& label, int boxWidth);
    // For a tool-tip request to `field`: shows the whole label where it is cut and the field has
    // no tool tip of its own. True when it took the event.
    static bool showCutLabel(QWidget& field, const QString& label, QEvent* event);
};

}  // namespace vesk::widgets
