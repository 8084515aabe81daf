// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/home/project_action_card.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include "features/home/home_style.h"
#include "widgets/glyphs.h"
#include "widgets/state_layer.h"
#include "widgets/theme.h"

namespace vesk::home {

namespace {

// Paints a fixed-size button card with a glyph on the left and a title above a short description
// on the right. Setting the texts stores them and asks for a repaint; line breaks, cuts and
// vertical centring are worked out anew at each paint from the current theme's fonts. The focus
// handler notes how focus arrived, and painting reads that note to decide on the ring.
constexpr int kPadding = 24;
constexpr int kGlyphSize = 42;
constexpr int kGap = 16;
constexpr qreal kRadius = 16;

}  // namespace

// QTextLayout finds the breaks, one line at a time. Lines before the last allowed one are taken as
// laid out; the last one gets all the remaining text, cut to the width. `maxLines` must be at
// least 1: with 0 the size is compared with -1, never matches, and no limit applies.
QStringList elidedLines(const QString& text, const QFont& font, int width, int maxLines) {
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width decides where this line ends, so it must be set before the line's length is
        // read and before the next line is created.
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart());
            // simplified() turns line breaks and runs of spaces in the rest into single spaces, so
            // that it fits on one line.
            lines << QFontMetrics(font).elidedText(rest.simplified(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

ProjectActionCard::ProjectActionCard(const QString& objectName, const QString& glyphName,
                                     QWidget* parent)
    : QAbstractButton(parent), _glyph(widgets::glyphText(glyphName)) {
    setObjectName(objectName);
    setFixedSize(kSize);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ProjectActionCard::setTexts(const QString& title, const QString& description) {
    setText(title);
    _description = description;
    setAccessibleName(title);
    setAccessibleDescription(description);
    // setText() does nothing for an unchanged title, so a new description alone depends on this
    // repaint.
    update();
}

void ProjectActionCard::focusInEvent(QFocusEvent* event) {
    // The ring is for Tab and Shift+Tab; focus gained by a click leaves it off.
    _keyboardFocus =
        event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void ProjectActionCard::paintEvent(QPaintEvent*) {
    using widgets::ColorRole;
    const widgets::Theme& theme = widgets::Theme::current();
    QPainter painter(this);
    const QPainterPath shape = paintCardPlate(painter, rect(), kRadius);
    // Called before the glyph and texts are drawn, so the state layer lies beneath them and does
    // not tint them.
    paintCardFinish(painter, shape, widgets::StateLayer::opacity(true, isDown(), underMouse()),
                    hasFocus() && _keyboardFocus);

    const QRect glyphBox(kPadding, (height() - kGlyphSize) / 2, kGlyphSize, kGlyphSize);
    painter.setPen(theme.color(ColorRole::primary));
    painter.setFont(widgets::glyphFont(kGlyphSize));
    painter.drawText(glyphBox, Qt::AlignCenter, _glyph);

    // right() is the last pixel inside the box, hence the 1. The text starts at 24 + 42 + 16 = 82,
    // which leaves 320 - 82 - 24 = 214 pixels of width.
    const int textLeft = glyphBox.right() + 1 + kGap;
    const int textWidth = width() - textLeft - kPadding;
    const QFont titleFont = widgets::Theme::font(widgets::TextStyle::titleMedium);
    const QFont bodyFont = widgets::Theme::font(widgets::TextStyle::bodyMedium);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics bodyMetrics(bodyFont);
    const QStringList lines = elidedLines(_description, bodyFont, textWidth, 2);
    // Uses the real number of lines, so a one-line description is centred too. With font heights
    // of 24 and 20 and two lines, the block is 24 + 4 + 40 = 68 high and starts at (132 - 68) / 2
    // = 32. The gap of 4 must match the step after the title.
    const int textHeight = titleMetrics.height() + 4 + bodyMetrics.height() * lines.size();
    int y = (height() - textHeight) / 2;

    painter.setPen(theme.color(ColorRole::onSurface));
    painter.setFont(titleFont);
    painter.drawText(QRect(textLeft, y, textWidth, titleMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(text(), Qt::ElideRight, textWidth));
    y += titleMetrics.height() + 4;
    painter.setPen(theme.color(ColorRole::onSurfaceVariant));
    painter.setFont(bodyFont);
    for (const QString& line : lines) {
        painter.drawText(QRect(textLeft, y, textWidth, bodyMetrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        y += bodyMetrics.height();
    }
}

}  // namespace vesk::home
