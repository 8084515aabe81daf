// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/themed_label.h"

#include <QEvent>
#include <QPainter>

#include "widgets/glyphs.h"
#include "widgets/text_label.h"

namespace vesk::widgets {

// Keeps label text in step with the theme and draws a one-pixel divider that looks its colour up
// at each paint. A label stores its role, not a colour: applyRole() writes the matching palette
// entries at construction, when the role changes, and on palette changes from outside. An elided
// label paints its own text through elidedFor, while others leave painting to QLabel.
ThemedLabel::ThemedLabel(const QString& objectName, TextStyle style, ColorRole role,
                         QWidget* parent)
    : QLabel(parent), _role(role) {
    setObjectName(objectName);
    setTextFormat(Qt::PlainText);
    setFont(Theme::font(style));
    applyRole();
}

ThemedLabel* ThemedLabel::glyph(const QString& objectName, const QString& glyphName, int pixelSize,
                                ColorRole role, QWidget* parent) {
    auto* label = new ThemedLabel(objectName, TextStyle::bodyMedium, role, parent);
    // Replaces the text style's font set by the constructor, so the bodyMedium passed there has no
    // effect on the glyph.
    label->setFont(glyphFont(pixelSize));
    label->setText(glyphName.isEmpty() ? QString() : glyphText(glyphName));
    // Leaves 2 pixels on each side: a 24-pixel glyph gets a 28-pixel square.
    label->setFixedSize(pixelSize + 4, pixelSize + 4);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void ThemedLabel::setRole(ColorRole role) {
    if (role != _role) {
        _role = role;
        applyRole();
    }
}

void ThemedLabel::setBold(bool bold) {
    QFont shown = font();
    shown.setBold(bold);
    setFont(shown);
}

void ThemedLabel::setElided(bool elided) {
    _elided = elided;
    if (elided) {
        setWordWrap(false);
        // Ignored lets a layout make the label narrower than its text; otherwise the text's width
        // would hold the column open and nothing would be cut.
        setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    }
    // The size hint depends on _elided, so the layout has to ask again.
    updateGeometry();
    update();
}

QSize ThemedLabel::minimumSizeHint() const {
    const QSize hint = QLabel::minimumSizeHint();
    return _elided ? QSize(0, hint.height()) : hint;
}

void ThemedLabel::paintEvent(QPaintEvent* event) {
    if (!_elided) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    const QRect box = contentsRect();
    // Passing the label as owner records the whole text on it whenever it is cut, for cutTexts()
    // to find.
    painter.drawText(box, int(alignment()), elidedFor(this, fontMetrics(), text(), box.width()));
}

void ThemedLabel::changeEvent(QEvent* event) {
    // Setting the palette raises a palette change of its own; that one is ours.
    if (event->type() == QEvent::PaletteChange && !_applying) {
        applyRole();
    }
    QLabel::changeEvent(event);
}

void ThemedLabel::applyRole() {
    // setPalette() delivers its change event before it returns, so the flag needs to span just
    // this function.
    _applying = true;
    QPalette shown = palette();
    const QColor color = Theme::current().color(_role);
    shown.setColor(QPalette::Active, QPalette::WindowText, color);
    shown.setColor(QPalette::Inactive, QPalette::WindowText, color);
    // Disabled text is flattened over the surface: a channel of 50 on a surface of 250 becomes 250
    // - 76 = 174.
    shown.setColor(QPalette::Disabled, QPalette::WindowText,
                   blended(Theme::current().color(ColorRole::surface), color, 0.38));
    setPalette(shown);
    _applying = false;
}

Divider::Divider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::current().color(ColorRole::outlineVariant));
}

}  // namespace vesk::widgets
