// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/workspace_copies_input.h"

#include <QApplication>
#include <QMouseEvent>
#include <QRegularExpressionValidator>

#include "features/workspace/logic/workspace_print_action.h"

namespace vesk::workspace {

WorkspaceCopiesInput::WorkspaceCopiesInput(QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("workspace_print_copies"));
    setFixedSize(kSize);
    setAlignment(Qt::AlignCenter);
    setInputMethodHints(Qt::ImhDigitsOnly);
    setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    setText(QString::number(_value));
    // Return and the loss of focus both end an edit here.
    connect(this, &QLineEdit::editingFinished, this, &WorkspaceCopiesInput::commit);
}

WorkspaceCopiesInput::~WorkspaceCopiesInput() {
    if (_watchingOutside) {
        qApp->removeEventFilter(this);
    }
}

void WorkspaceCopiesInput::setValue(int value) {
    _value = value;
    if (!hasFocus()) {
        setText(QString::number(value));
    }
}

void WorkspaceCopiesInput::setCommitEnabled(bool enabled) {
    setEnabled(enabled);
}

void WorkspaceCopiesInput::commit() {
    if (!isEnabled()) {
        return;
    }
    const int copies = committedCopies(text(), _value);
    setText(QString::number(copies));
    emit committed(copies);
}

void WorkspaceCopiesInput::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (!_watchingOutside) {
        qApp->installEventFilter(this);
        _watchingOutside = true;
    }
}

void WorkspaceCopiesInput::focusOutEvent(QFocusEvent* event) {
    if (_watchingOutside) {
        qApp->removeEventFilter(this);
        _watchingOutside = false;
    }
    QLineEdit::focusOutEvent(event);
    // Nothing typed since the last commit: show a count that arrived while the field had focus.
    if (!isModified()) {
        setText(QString::number(_value));
    }
}

bool WorkspaceCopiesInput::eventFilter(QObject* watched, QEvent* event) {
    // A click elsewhere ends the edit even where it lands on nothing that takes the focus.
    if (event->type() == QEvent::MouseButtonPress && hasFocus()) {
        const QPointF at = static_cast<QMouseEvent*>(event)->globalPosition();
        if (!rect().contains(mapFromGlobal(at).toPoint())) {
            clearFocus();
        }
    }
    return QLineEdit::eventFilter(watched, event);
}

}  // namespace vesk::workspace
