// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/panel_number_field.h"

#include <algorithm>
#include <utility>

#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>

#include "core/numbers.h"
#include "widgets/panel_field_frame.h"
#include "widgets/theme.h"

namespace vesk::widgets {

namespace {

// Wraps a QLineEdit so that typed text becomes a number only when editing ends. Typing sets
// _edited; Return or a focus loss then runs commit(), which parses and clamps the text, shows the
// result and reports it through the callbacks. setArguments() carries the caller's value the other
// way and parks it in _passedWhileFocused while the editor has the focus. Both directions meet in
// _lastCommittedValue, which keeps the full double while the text holds only the rounded digits.
constexpr int kSpaceBelow = 8;
constexpr int kMaxDecimals = 20;

}  // namespace

PanelNumberField::PanelNumberField(const QString& objectName, const Arguments& arguments,
                                   QWidget* parent)
    : QWidget(parent)
    , _arguments(arguments)
    , _lastCommittedValue(arguments.value)
    , _editor(new QLineEdit(this)) {
    setObjectName(objectName);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _editor->setObjectName(objectName + QStringLiteral("_input"));
    _editor->setFrame(false);
    _editor->setFont(Theme::font(TextStyle::bodyLarge));
    _editor->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _editor->setAccessibleName(arguments.label);
    QPalette clear = _editor->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    _editor->setPalette(clear);
    // Focus events go to the editor, not to this widget, so the filter is what lets eventFilter()
    // commit on leaving.
    _editor->installEventFilter(this);
    setFocusProxy(_editor);
    _editor->setText(format(arguments.value));
    setEnabled(arguments.enabled);

    // textEdited fires for typing but not for setText(), so text put in by showValue() or
    // restoreLastValidText() does not count as an edit.
    connect(_editor, &QLineEdit::textEdited, this, [this] {
        _edited = true;
        update();
    });
    connect(_editor, &QLineEdit::returnPressed, this, &PanelNumberField::commit);
}

void PanelNumberField::setArguments(const Arguments& arguments) {
    // Must be compared before _arguments is replaced below, as the old number of decimals is gone
    // afterwards.
    const bool reformat = arguments.decimals != _arguments.decimals;
    if (arguments.label != _arguments.label) {
        _editor->setAccessibleName(arguments.label);
    }
    _arguments = arguments;
    setEnabled(arguments.enabled);
    update();
    if (_editor->hasFocus()) {
        _passedWhileFocused = arguments.value;
        return;
    }
    _passedWhileFocused.reset();
    // Against the value last committed, not the previous argument: a caller that refused or
    // changed an entry without changing its own value still gets its value shown.
    if (arguments.value != _lastCommittedValue) {
        showValue(arguments.value);
    } else if (reformat) {
        // The number is kept unrounded, so going from 1 decimal to 3 with 2.375 committed brings
        // the hidden digits back.
        showValue(_lastCommittedValue);
    }
}

QString PanelNumberField::text() const {
    return _editor->text();
}

QString PanelNumberField::format(double value) const {
    return core::formatFixed(value, std::clamp(_arguments.decimals, 0, kMaxDecimals));
}

void PanelNumberField::showValue(double value) {
    _lastCommittedValue = value;
    _edited = false;
    const QString text = format(value);
    // setText() drops the selection and the undo history, so text that already matches is left
    // alone.
    if (_editor->text() != text) {
        _editor->setText(text);
    }
}

void PanelNumberField::restoreLastValidText() {
    _edited = false;
    _editor->setText(format(_lastCommittedValue));
    _editor->setCursorPosition(static_cast<int>(_editor->text().size()));
}

void PanelNumberField::commit() {
    // With 1.2345 held and two decimals the text reads 1.23; parsing that here would report a
    // change nobody made.
    if (!_edited) {
        return;
    }
    // Cleared before any callback runs: one that takes the focus away brings commit() in again
    // through eventFilter(), and that call must return at the test above.
    _edited = false;
    const std::optional<double> parsed = core::parseDouble(_editor->text());
    if (!parsed) {
        restoreLastValidText();
        return;
    }
    const double clamped = core::clampTolerant(*parsed, _arguments.min, _arguments.max);
    // Nothing new to accept, so only the text is tidied. With 100 held as the maximum and 250
    // typed, the text returns to 100 and only _onClamped runs.
    if (clamped == _lastCommittedValue) {
        showValue(clamped);
        if (clamped != *parsed && _onClamped) {
            _onClamped();
        }
        return;
    }
    // The caller's value can lag behind the committed one. If it passed 5 and never took over an
    // accepted 7, typing 5 again is new to the field but not to the caller: the change callbacks
    // are skipped and _onCommitted still runs.
    const bool differsFromCaller = clamped != _arguments.value;
    // Shown before the caller hears of it, so a caller that answers with a value of its own
    // (through setArguments) has the last word.
    showValue(clamped);
    if (differsFromCaller) {
        if (_onValidatedChange) {
            if (!_onValidatedChange(clamped)) {
                // A refusal falls back to the caller's value, not to the previously committed one.
                // It is read after the call, so a value the callback passed in through
                // setArguments() is the one restored.
                _lastCommittedValue = _arguments.value;
                restoreLastValidText();
                return;
            }
        } else if (_onChanged) {
            _onChanged(clamped);
        }
    }
    if (_onCommitted) {
        _onCommitted();
    }
    if (clamped != *parsed && _onClamped) {
        _onClamped();
    }
}

bool PanelNumberField::event(QEvent* event) {
    return PanelFieldFrame::showCutLabel(*this, _arguments.label, event) || QWidget::event(event);
}

bool PanelNumberField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _editor) {
        if (event->type() == QEvent::FocusIn) {
            update();
        } else if (event->type() == QEvent::FocusOut) {
            update();
            // The editor's own context menu takes the focus for a moment; that ends nothing.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
                // Emptied on both paths, so a passed value that lost to an edit cannot turn up at
                // the end of a later visit.
                const std::optional<double> passed = std::exchange(_passedWhileFocused, {});
                if (_edited) {
                    commit();  // the operator's entry wins over what was passed meanwhile
                } else if (passed && *passed != _lastCommittedValue) {
                    showValue(*passed);
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

QSize PanelNumberField::sizeHint() const {
    return {160, PanelFieldFrame::labelOverhang + PanelFieldFrame::boxHeight + kSpaceBelow};
}

QSize PanelNumberField::minimumSizeHint() const {
    return {64, sizeHint().height()};
}

void PanelNumberField::resizeEvent(QResizeEvent*) {
    const QRect box = PanelFieldFrame::box(width());
    _editor->setGeometry(
        box.adjusted(PanelFieldFrame::paddingX, 4, -PanelFieldFrame::paddingX, -4));
}

void PanelNumberField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::PaletteChange) {
        update();
    }
    QWidget::changeEvent(event);
}

void PanelNumberField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    PanelFieldFrame frame;
    frame.label = _arguments.label;
    frame.focused = _editor->hasFocus();
    frame.floated = frame.focused || !_editor->text().isEmpty();
    frame.hovered = underMouse();
    frame.enabled = isEnabled();
    frame.paint(painter, PanelFieldFrame::box(width()));
}

}  // namespace vesk::widgets
