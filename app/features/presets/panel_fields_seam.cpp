// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/presets/panel_fields_seam.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>

#include "core/numbers.h"
#include "core/scheduler.h"
#include "widgets/glyphs.h"
#include "widgets/theme.h"

namespace vesk::widgets {

// Draws and drives three form fields: an outlined number box, a stepped slider and a dropdown
// button. The owner pushes state in through setArguments() and hears of user changes through the
// _onChanged callback; a value pushed in is not reported back. The number box and the dropdown
// paint the same outlined frame, while the slider lays out stock Qt widgets in a row. Typed text
// waits for Enter or loss of focus, a slider drag waits for release, and a dropdown choice goes
// through the scheduler before it is reported.
void PanelFieldFrame::paint(QPainter& painter, const QRect& box) const {
    const Theme& theme = Theme::current();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The order is the priority: a disabled frame ignores focus and hover, and focus wins over
    // hover.
    const QColor edge =
        !enabled ? blended(theme.color(ColorRole::surface), theme.color(ColorRole::onSurface), 0.12)
        : focused ? theme.color(ColorRole::primary)
        : hovered ? theme.color(ColorRole::onSurface)
                  : theme.color(ColorRole::outline);
    const QFont font = Theme::font(TextStyle::bodySmall);
    // The 8 extra pixels leave 4 on each side of the label: a label 50 wide gives a gap of 58, and
    // the cut starts 4 before the text.
    const int gap =
        floated && !label.isEmpty() ? QFontMetrics(font).horizontalAdvance(label) + 8 : 0;
    QPainterPath outline;
    // Half a pixel inwards puts a one-pixel pen on pixel centres, so the straight edges stay sharp
    // under antialiasing.
    const QRectF r = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    outline.addRoundedRect(r, 4, 4);
    QPainterPath cut;
    cut.addRect(QRectF(r.left() + paddingX - 4, r.top() - 2, gap, 4));
    painter.setPen(QPen(edge, focused ? 2 : 1));
    // The outline is clipped, not overpainted, where the label sits, so the frame needs no
    // knowledge of the background behind it. The margin of 2 keeps the thicker focus pen from
    // being cut off.
    painter.setClipRegion(QRegion(box.adjusted(-2, -2, 2, 2)) -
                          QRegion(cut.boundingRect().toAlignedRect()));
    painter.drawPath(outline);
    // The label lies inside the area just cut out, so it would vanish if the clip were still on.
    painter.setClipping(false);
    if (floated && !label.isEmpty()) {
        painter.setFont(font);
        painter.setPen(!enabled  ? blended(theme.color(ColorRole::surface),
                                           theme.color(ColorRole::onSurface), 0.38)
                       : focused ? theme.color(ColorRole::primary)
                                 : theme.color(ColorRole::onSurfaceVariant));
        // The text box is 14 high and centred on the frame's top edge, half above it and half
        // below.
        painter.drawText(
            QRect(box.left() + paddingX, box.top() - labelOverhang, gap, 2 * labelOverhang),
            Qt::AlignLeft | Qt::AlignVCenter, label);
    }
    painter.restore();
}

// Two things end an edit: Enter, connected here, and loss of focus, which the event filter sees.
PanelNumberField::PanelNumberField(const QString& objectName, const Arguments& arguments,
                                   QWidget* parent)
    : QWidget(parent)
    , _arguments(arguments)
    , _lastCommittedValue(arguments.value)
    , _editor(new QLineEdit(this)) {
    setObjectName(objectName);
    _editor->setFrame(false);
    _editor->setFont(Theme::font(TextStyle::bodyMedium));
    _editor->setAttribute(Qt::WA_MacShowFocusRect, false);
    _editor->setStyleSheet(QStringLiteral("background: transparent"));
    _editor->setText(format(arguments.value));
    _editor->setEnabled(arguments.enabled);
    _editor->installEventFilter(this);
    // textEdited fires for the user's typing but not for setText(), so _edited stays false when
    // the field rewrites its own text.
    connect(_editor, &QLineEdit::textEdited, this, [this] { _edited = true; });
    connect(_editor, &QLineEdit::returnPressed, this, [this] { commit(); });
}

// Takes new arguments without disturbing an edit in progress. A changed value goes straight into
// the editor when it has no focus; otherwise it is parked until focus leaves.
void PanelNumberField::setArguments(const Arguments& arguments) {
    const double previous = _arguments.value;
    _arguments = arguments;
    _editor->setEnabled(arguments.enabled);
    update();
    // With the value unchanged the text is left alone, so a refresh of the label or the enabled
    // state does not wipe what is being typed.
    if (arguments.value == previous) {
        return;
    }
    if (_editor->hasFocus()) {
        _passedWhileFocused = arguments.value;
        return;
    }
    _lastCommittedValue = arguments.value;
    if (_editor->text() != format(arguments.value)) {
        _editor->setText(format(arguments.value));
    }
}

QString PanelNumberField::text() const {
    return _editor->text();
}

QString PanelNumberField::format(double value) const {
    return core::formatFixed(value, _arguments.decimals);
}

// Turns the typed text into a value and reports it if it is news to the owner. Without typing
// since the last commit it does nothing, so merely tabbing through the field reports nothing.
void PanelNumberField::commit() {
    if (!_edited) {
        return;
    }
    // Cleared before the callback can run, so Enter followed by loss of focus commits once.
    _edited = false;
    const std::optional<double> parsed = core::parseDouble(_editor->text());
    // Text that is not a number is dropped and the last committed value comes back; the owner
    // hears nothing.
    if (!parsed) {
        _editor->setText(format(_lastCommittedValue));
        return;
    }
    const double clamped = core::clampTolerant(*parsed, _arguments.min, _arguments.max);
    // Both comparisons are needed. If 5 was committed and the owner passed 8 while the editor had
    // focus, typing 5 or 8 only reformats the text, while 6 is reported.
    if (clamped != _lastCommittedValue && clamped != _arguments.value && _onChanged) {
        _lastCommittedValue = clamped;
        _editor->setText(format(clamped));
        // The callback comes last, so a setArguments() call made from inside it is not overwritten
        // here.
        _onChanged(clamped);
        return;
    }
    _lastCommittedValue = clamped;
    _editor->setText(format(clamped));
}

// Watches the editor from outside, because focus lives in the child while the frame is painted by
// this widget. The event is passed on, so the editor still handles it.
bool PanelNumberField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _editor) {
        if (event->type() == QEvent::FocusOut) {
            commit();
            // The typed text is committed first; a value parked by setArguments() then replaces
            // both the shown text and the last committed value.
            if (_passedWhileFocused) {
                _lastCommittedValue = *std::exchange(_passedWhileFocused, std::nullopt);
                _editor->setText(format(_lastCommittedValue));
            }
            update();
        } else if (event->type() == QEvent::FocusIn) {
            update();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PanelNumberField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PanelFieldFrame{_arguments.label, true, _editor->hasFocus(), underMouse(), _arguments.enabled}
        .paint(painter, PanelFieldFrame::box(width()));
}

// Keeps the editor inside the frame: a field 200 wide gives it x 12, y 9, width 176 and height 36.
void PanelNumberField::resizeEvent(QResizeEvent*) {
    const QRect box = PanelFieldFrame::box(width());
    _editor->setGeometry(
        box.adjusted(PanelFieldFrame::paddingX, 2, -PanelFieldFrame::paddingX, -2));
}

// The height is 7 for the label's overhang, 40 for the box and 8 of space below, 55 in all.
QSize PanelNumberField::sizeHint() const {
    return {200, PanelFieldFrame::labelOverhang + PanelFieldFrame::boxHeight + 8};
}

QSize PanelNumberField::minimumSizeHint() const {
    return {80, sizeHint().height()};
}

// Builds the row and then runs setArguments() on its own arguments, so construction and later
// updates share one path.
PanelSliderField::PanelSliderField(const QString& objectName, Arguments arguments, QWidget* parent)
    : QWidget(parent)
    , _arguments(std::move(arguments))
    , _slider(new QSlider(Qt::Horizontal, this))
    , _label(new QLabel(this))
    , _valueText(new QLabel(this)) {
    setObjectName(objectName);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 4);
    _label->setFixedWidth(100);
    _valueText->setFixedWidth(44);
    _valueText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* text : {_label, _valueText}) {
        text->setFont(Theme::font(TextStyle::bodySmall));
    }
    row->addWidget(_label);
    row->addWidget(_slider, 1);
    row->addWidget(_valueText);
    connect(_slider, &QSlider::valueChanged, this, [this] {
        showText();
        // Keyboard and wheel steps are reported at once. Steps during a drag only refresh the
        // text, and steps made by setArguments() are marked by _moving.
        if (!_moving && !_slider->isSliderDown() && _onChanged) {
            _onChanged(value());
        }
    });
    // Reports the end of a drag once, even if the handle is back where it started.
    connect(_slider, &QSlider::sliderReleased, this, [this] {
        if (_onChanged) {
            _onChanged(value());
        }
    });
    setArguments(_arguments);
}

void PanelSliderField::setArguments(Arguments arguments) {
    _arguments = std::move(arguments);
    _label->setText(_arguments.label);
    _slider->setEnabled(_arguments.enabled);
    // While the user holds the handle, range and position stay as they are, so an update cannot
    // pull it away.
    if (!_slider->isSliderDown()) {
        // setRange() can move the value as well as setValue(), so the flag covers both calls.
        _moving = true;
        _slider->setRange(0, std::max(1, _arguments.divisions));
        _slider->setValue(stepOf(_arguments.value));
        _moving = false;
    }
    // Needed even when the step did not move, because a new range or formatter changes the text
    // without a valueChanged signal.
    showText();
}

// Gives the value of the current step, which can differ from the one passed in: with range 0 to 1
// and 4 divisions, 0.3 lands on step 1 and reads back as 0.25.
double PanelSliderField::value() const {
    return valueOf(_slider->value());
}

// Maps a step to its value: with range 10 to 20 and 5 divisions, step 2 is 10 + 10 * 2 / 5 = 14.
// The range is a double, so nothing is lost to integer division.
double PanelSliderField::valueOf(int step) const {
    const int steps = std::max(1, _arguments.divisions);
    return _arguments.min + (_arguments.max - _arguments.min) * step / steps;
}

// The inverse of valueOf(), rounded to the nearest step. An empty or reversed range gives step 0,
// which avoids a division by zero.
int PanelSliderField::stepOf(double value) const {
    const int steps = std::max(1, _arguments.divisions);
    const double span = _arguments.max - _arguments.min;
    return span > 0 ? int(std::lround(core::clampTolerant((value - _arguments.min) / span, 0, 1) *
                                      steps))
                    : 0;
}

void PanelSliderField::showText() {
    _valueText->setText(_arguments.formatter ? _arguments.formatter(value())
                                             : core::formatFixed(value(), 1));
}

PanelDropdownField::PanelDropdownField(const QString& objectName, core::Scheduler& scheduler,
                                       Arguments arguments, QWidget* parent)
    : QAbstractButton(parent), _scheduler(scheduler), _arguments(std::move(arguments)) {
    setObjectName(objectName);
    setEnabled(_arguments.enabled);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractButton::clicked, this, &PanelDropdownField::toggleMenu);
}

// The menu is a child and would go with the base class anyway; deleting it here lets its destroyed
// handler run while this object is still whole.
PanelDropdownField::~PanelDropdownField() {
    delete _menu;
}

void PanelDropdownField::setArguments(Arguments arguments) {
    _arguments = std::move(arguments);
    setEnabled(_arguments.enabled);
    setText(shownText());
    update();
}

// Falls back in two stages: a value that no item carries is shown as it is, and an empty one
// without an item shows the field's label.
QString PanelDropdownField::shownText() const {
    for (const records::OptionItem& item : _arguments.items) {
        if (item.value == _arguments.value) {
            return item.label;
        }
    }
    return _arguments.value.isEmpty() ? _arguments.label : _arguments.value;
}

// Opens the menu, or closes it if it is open. The menu is built afresh from the current items each
// time, so items passed in while it is open show at the next opening.
void PanelDropdownField::toggleMenu() {
    if (_menu) {
        _menu->close();
        return;
    }
    if (!isEnabled() || _arguments.items.isEmpty()) {
        return;
    }
    auto* popup = new QMenu(this);
    popup->setObjectName(QStringLiteral("panel_dropdown_menu"));
    // Closing deletes the menu, which empties the _menu pointer and lets the next click build a
    // new one.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setMinimumWidth(std::max(width(), 280));
    for (const records::OptionItem& item : _arguments.items) {
        QAction* entry = popup->addAction(item.label);
        entry->setObjectName(QStringLiteral("panel_dropdown_item_") + item.value);
        entry->setCheckable(true);
        entry->setChecked(item.value == _arguments.value);
        // A copy, because setArguments() may replace the items while the menu is still open.
        const QString value = item.value;
        connect(entry, &QAction::triggered, this, [this, value] { choose(value); });
    }
    _menu = popup;
    // The frame looks focused as long as the menu exists, so it must be repainted when the menu
    // goes, however it was closed.
    connect(popup, &QObject::destroyed, this, [this] { update(); });
    // popup() returns at once, unlike exec(). The menu's corner is placed 47 pixels down, at the
    // lower edge of the box.
    popup->popup(
        mapToGlobal(QPoint(0, PanelFieldFrame::labelOverhang + PanelFieldFrame::boxHeight)));
    update();
}

QWidget* PanelDropdownField::menu() const {
    return _menu;
}

// Leaves _arguments alone: the button shows the new choice once the owner passes it back through
// setArguments(). Choosing the current entry again is reported too.
void PanelDropdownField::choose(const QString& value) {
    core::afterFrame(_scheduler, this, [this, value] {
        if (_onChanged) {
            _onChanged(value);
        }
    });
}

void PanelDropdownField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect box = PanelFieldFrame::box(width());
    // The third value is the focused look, which here follows the open menu and not keyboard
    // focus.
    PanelFieldFrame{_arguments.label, true, bool(_menu), underMouse(), isEnabled()}.paint(painter,
                                                                                          box);
    const Theme& theme = Theme::current();
    const QColor ink = isEnabled() ? theme.color(ColorRole::onSurface)
                                   : blended(theme.color(ColorRole::surface),
                                             theme.color(ColorRole::onSurface), 0.38);
    painter.setPen(ink);
    painter.setFont(Theme::font(TextStyle::bodyMedium));
    // The 36 pixels on the right are kept for the arrow: in a box 200 wide the text has 152 pixels
    // from x 12, and the arrow starts at 167.
    const QRect textBox = box.adjusted(PanelFieldFrame::paddingX, 0, -36, 0);
    painter.drawText(
        textBox, Qt::AlignLeft | Qt::AlignVCenter,
        painter.fontMetrics().elidedText(shownText(), Qt::ElideRight, textBox.width()));
    painter.setFont(glyphFont(20));
    painter.drawText(QRect(box.right() - 32, box.top(), 24, box.height()), Qt::AlignCenter,
                     glyphText(u"arrow_drop_down"));
}

QSize PanelDropdownField::sizeHint() const {
    return {200, PanelFieldFrame::labelOverhang + PanelFieldFrame::boxHeight + 8};
}

QSize PanelDropdownField::minimumSizeHint() const {
    return {80, sizeHint().height()};
}

}  // namespace vesk::widgets
