// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/presets/preset_text_field.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>

#include "widgets/panel_field_frame.h"
#include "widgets/theme.h"

namespace vesk::presets {

using widgets::PanelFieldFrame;

// Lays a frameless, transparent line edit over an outline that the widget paints itself. Typed
// text goes out through the callback, while a value from code comes in through setValue() and does
// not call it. The inner editor's focus changes repaint the outline around it.
PresetTextField::PresetTextField(const QString& objectName, QWidget* parent)
    : QWidget(parent), _editor(new QLineEdit(this)) {
    setObjectName(objectName);
    _editor->setFrame(false);
    _editor->setFont(widgets::Theme::font(widgets::TextStyle::bodyLarge));
    _editor->setStyleSheet(QStringLiteral("background: transparent"));
    _editor->installEventFilter(this);
    // textEdited fires for user edits but not for setText(), so setValue() cannot echo back into
    // the callback.
    connect(_editor, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (_onChanged) {
            _onChanged(text);
        }
    });
}

void PresetTextField::setLabel(const QString& label) {
    _label = label;
    _editor->setAccessibleName(label);
    update();
}

void PresetTextField::setValue(const QString& value) {
    // setText() also clears the undo history, so equal text is skipped.
    if (_editor->text() != value) {
        _editor->setText(value);
        _editor->setCursorPosition(int(value.size()));
    }
}

QString PresetTextField::text() const {
    return _editor->text();
}

bool PresetTextField::eventFilter(QObject* watched, QEvent* event) {
    // The editor takes the focus, not this widget, so its focus events must trigger the repaint.
    // They are passed on, not consumed.
    if (watched == _editor &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        update();
    }
    return QWidget::eventFilter(watched, event);
}

void PresetTextField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PanelFieldFrame{_label, true, _editor->hasFocus(), underMouse(), isEnabled()}.paint(
        painter, PanelFieldFrame::box(width()));
}

void PresetTextField::resizeEvent(QResizeEvent*) {
    // Uses the same box that paintEvent() draws, so text and outline stay aligned at every width.
    _editor->setGeometry(PanelFieldFrame::box(width()).adjusted(PanelFieldFrame::paddingX, 2,
                                                                -PanelFieldFrame::paddingX, -2));
}

QSize PresetTextField::sizeHint() const {
    return {280, PanelFieldFrame::labelOverhang + PanelFieldFrame::boxHeight + 8};
}

QSize PresetTextField::minimumSizeHint() const {
    return {120, sizeHint().height()};
}

}  // namespace vesk::presets
