// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/button.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "widgets/glyphs.h"
#include "widgets/state_layer.h"
#include "widgets/text_label.h"
#include "widgets/theme.h"

namespace vesk::widgets {

namespace {

// Draws text and icon buttons in the colours of the current theme. Each paintEvent() builds its
// shape, a pill or a circle, and passes it to paintFrame(), which paints everything behind the
// content and returns the colour for glyph and text. focusInEvent() records in _keyboardFocus
// whether focus came by keyboard; that flag decides both whether the ring is drawn and whether
// Enter clicks the button.
constexpr int buttonHeight = 40;
constexpr int glyphSize = 18;

struct Colors {
    QColor container;  // invalid: none
    QColor content;
    QColor outline;  // invalid: none
};

// Being disabled outranks style and selection. The checked state matters only for an enabled
// button of the text style.
Colors colorsFor(ButtonStyle style, bool enabled, bool iconOnly, bool checked) {
    const Theme& theme = Theme::current();
    using R = ColorRole;
    const bool contained = style == ButtonStyle::filled || style == ButtonStyle::tonal;
    if (!enabled) {
        const QColor onSurface = theme.color(R::onSurface);
        return {contained ? withOpacity(onSurface, 0.12) : QColor(), withOpacity(onSurface, 0.38),
                style == ButtonStyle::outlined ? withOpacity(onSurface, 0.12) : QColor()};
    }
    switch (style) {
        case ButtonStyle::filled:
            return {theme.color(R::primary), theme.color(R::onPrimary), {}};
        case ButtonStyle::tonal:
            return {theme.color(R::secondaryContainer), theme.color(R::onSecondaryContainer), {}};
        case ButtonStyle::outlined:
            return {{}, theme.color(R::primary), theme.color(R::outline)};
        // Leaves the switch for the choice below, which depends on iconOnly and checked.
        case ButtonStyle::text:
            break;
    }
    // A bare glyph reads as a neutral tool until it is selected.
    const bool neutral = iconOnly && !checked;
    return {{}, theme.color(neutral ? R::onSurfaceVariant : R::primary), {}};
}

// Other reasons, such as a mouse press or the window becoming active again, count as not from the
// keyboard.
bool isKeyboardReason(Qt::FocusReason reason) {
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

}  // namespace

Button::Button(const QString& objectName, ButtonStyle style, const QString& text, QWidget* parent)
    : QPushButton(text, parent), _style(style) {
    setObjectName(objectName);
    // Has Qt repaint the button when the pointer enters or leaves, so that a hover state can show.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::font(TextStyle::labelLarge));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Button::setGlyph(const QString& glyphName) {
    _glyphText = glyphName.isEmpty() ? QString() : widgets::glyphText(glyphName);
    _glyph = glyphName;
    updateGeometry();
    update();
}

// A filled button with a text 50 wide needs 24 + 50 + 24 = 98. With a glyph the leading part is 24
// - 8 + 18 + 8 = 42, which gives 116. Short texts are widened to 64.
QSize Button::sizeHint() const {
    const int padding = _style == ButtonStyle::text ? 12 : 24;
    const int leading = _glyphText.isEmpty() ? padding : padding - 8 + glyphSize + 8;
    const int textWidth = fontMetrics().horizontalAdvance(text());
    return {std::max(64, leading + textWidth + padding), buttonHeight};
}

void Button::focusInEvent(QFocusEvent* event) {
    _keyboardFocus = isKeyboardReason(event->reason());
    QPushButton::focusInEvent(event);
}

// Enter presses the button the focus ring is on, as Space does; without the ring it goes on to
// the dialog's default button. Otherwise a ring on Cancel would let Enter press the other choice.
void Button::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on the numeric keypad carries KeypadModifier and would otherwise fail the test for no
    // modifiers. Shift+Enter and the like still go to the base class.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && modifiers == Qt::NoModifier && hasFocus() && _keyboardFocus) {
        click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

// Paints from back to front: container, outline, state layer, focus ring. The state layer must
// follow the container, whose fill would cover it.
QColor Button::paintFrame(QPainter& painter, const QPainterPath& shape, const QRectF& box,
                          qreal radius) const {
    // The class decides, not the presence of a glyph: a Button with glyph and text keeps the
    // primary colour.
    const bool iconOnly = qobject_cast<const IconButton*>(this) != nullptr;
    const Colors colors = colorsFor(_style, isEnabled(), iconOnly, isChecked());
    if (colors.container.isValid()) {
        painter.fillPath(shape, colors.container);
    }
    if (colors.outline.isValid()) {
        painter.setPen(QPen(colors.outline, 1));
        painter.drawPath(shape);
    }
    StateLayer::paint(painter, shape, colors.content, StateLayer::of(*this));
    if (hasFocus() && _keyboardFocus) {
        // The secondary ring all but vanishes on the primary fill; a surface line inside it
        // shows on any container.
        StateLayer::paintFocusRing(
            painter, box, radius, {},
            colors.container.isValid() ? Theme::current().color(ColorRole::surface) : QColor());
    }
    return colors.content;
}

void Button::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the outline, one pixel wide, on whole pixels. At height 40 the box
    // is 39 high and the radius 19.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = box.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    const QColor content = paintFrame(painter, shape, box, radius);

    const int padding = _style == ButtonStyle::text ? 12 : 24;
    const int glyphWidth = _glyphText.isEmpty() ? 0 : glyphSize + 8;
    const int contentWidth = glyphWidth + fontMetrics().horizontalAdvance(text());
    // Centres the content but never starts it before the padding. With a glyph and a text 50 wide
    // the content is 76: at width 116 x is 20, while at width 80 centring would give 2 and the
    // minimum of 16 applies.
    int x = std::max(padding - (glyphWidth ? 8 : 0), (width() - contentWidth) / 2);
    painter.setPen(content);
    if (!_glyphText.isEmpty()) {
        painter.setFont(glyphFont(glyphSize));
        painter.drawText(QRect(x, (height() - glyphSize) / 2, glyphSize, glyphSize),
                         Qt::AlignCenter, _glyphText);
        x += glyphWidth;
    }
    painter.setFont(font());
    // Only half the right padding is kept free here, so text is shortened later than the size
    // hint's padding suggests. The lower limit of 0 covers a button narrower than its glyph part.
    const QString shown =
        elidedFor(this, fontMetrics(), text(), std::max(0, width() - x - padding / 2));
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

IconButton::IconButton(const QString& objectName, const QString& glyphName,
                       const QString& accessibleName, ButtonStyle style, QWidget* parent)
    : Button(objectName, style, QString(), parent) {
    setGlyph(glyphName);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleLabel(accessibleName);
}

// The button has no text, so this name is what assistive tools and the tooltip offer.
void IconButton::setAccessibleLabel(const QString& accessibleName) {
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
}

// Repaints without updating the geometry, so the button keeps its size.
void IconButton::setGlyphSize(int pixelSize) {
    _glyphSize = pixelSize;
    update();
}

// Without a role the glyph takes the content colour of the style again.
void IconButton::setGlyphRole(std::optional<ColorRole> role) {
    _glyphRole = role;
    update();
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The circle takes the shorter side and is centred: at 40 by 32 it is 31 across and starts at
    // x 4.5.
    const qreal side = std::min(width(), height());
    const QRectF box((width() - side) / 2 + 0.5, (height() - side) / 2 + 0.5, side - 1, side - 1);
    QPainterPath shape;
    shape.addEllipse(box);
    const QColor content = paintFrame(painter, shape, box, side / 2);
    // The role applies only while enabled, so a disabled glyph still looks faded.
    painter.setPen(isEnabled() && _glyphRole ? Theme::current().color(*_glyphRole) : content);
    painter.setFont(glyphFont(_glyphSize));
    painter.drawText(rect(), Qt::AlignCenter, glyphText());
}

}  // namespace vesk::widgets
