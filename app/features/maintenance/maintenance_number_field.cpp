// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/maintenance/maintenance_number_field.h"

#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/numbers.h"
#include "widgets/themed_label.h"

namespace vesk::maintenance {

// Keeps a line edit in step with a value the caller owns. Return and loss of focus both lead to
// commit, which parses, clamps and offers the number to the callback. An accepted number changes
// _lastCommitted but not _value, which changes only when the caller answers with setValue.
MaintenanceNumberField::MaintenanceNumberField(const QString& objectName, int decimals,
                                               Validated onValidatedChange, QWidget* parent)
    : QWidget(parent)
    , _label(new widgets::ThemedLabel(objectName + QStringLiteral("_label"),
                                      widgets::TextStyle::labelMedium,
                                      widgets::ColorRole::onSurfaceVariant, this))
    , _edit(new QLineEdit(this))
    , _decimals(decimals)
    , _onValidatedChange(std::move(onValidatedChange)) {
    _edit->setObjectName(objectName);
    _edit->setMinimumHeight(36);
    _edit->setTextMargins(6, 0, 6, 0);
    _edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _edit->installEventFilter(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(4);
    column->addWidget(_label);
    column->addWidget(_edit);
    connect(_edit, &QLineEdit::returnPressed, this, &MaintenanceNumberField::commit);
    // Needed for the first text: _value starts at 0, so a setValue(0) would return early and leave
    // the field empty.
    showValue(0);
}

void MaintenanceNumberField::setLabel(const QString& label) {
    _label->setText(label);
}

void MaintenanceNumberField::setRange(double min, double max) {
    // Both limits are 0 until this is called. A new range does not touch the text already shown;
    // the next commit applies it.
    _min = min;
    _max = max;
}

void MaintenanceNumberField::setValue(double value) {
    if (value == _value) {
        return;
    }
    _value = value;
    // During editing only _value follows the caller; the text and _lastCommitted stay as they are.
    if (_edit->hasFocus()) {
        return;
    }
    _lastCommitted = value;
    showValue(value);
}

bool MaintenanceNumberField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _edit && event->type() == QEvent::FocusOut) {
        commit();
    }
    return QWidget::eventFilter(watched, event);
}

void MaintenanceNumberField::commit() {
    const std::optional<double> typed = core::parseDouble(_edit->text());
    if (!typed) {
        showValue(_lastCommitted);
        return;
    }
    const double clamped = core::clampTolerant(*typed, _min, _max);
    // The same number typed in another form only has its text rewritten, and the callback is not
    // asked.
    if (clamped == _lastCommitted) {
        showValue(clamped);
        return;
    }
    // A number equal to the caller's value needs no approval, and without a callback every number
    // is taken.
    if (clamped != _value && _onValidatedChange && !_onValidatedChange(clamped)) {
        _lastCommitted = _value;
        showValue(_value);
        return;
    }
    _lastCommitted = clamped;
    showValue(clamped);
}

void MaintenanceNumberField::showValue(double value) {
    const QString text = core::formatFixed(value, _decimals);
    // Setting the text clears the edit's undo history, so an unchanged text is left alone.
    if (_edit->text() != text) {
        _edit->setText(text);
    }
    _edit->end(false);
}

}  // namespace vesk::maintenance
