// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/shell/app_shortcuts.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "core/task.h"
#include "widgets/document_loading.h"

namespace vesk::shell {

namespace {

bool isEditableText(const QWidget* widget) {
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        return !line->isReadOnly();
    }
    if (const auto* text = qobject_cast<const QTextEdit*>(widget)) {
        return !text->isReadOnly();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) {
        return !plain->isReadOnly();
    }
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) {
        return !spin->isReadOnly();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        return combo->isEditable();
    }
    return qobject_cast<const QKeySequenceEdit*>(widget) != nullptr;
}

}  // namespace

AppShortcuts::AppShortcuts(QWidget& shell, Handler handler, QObject* parent)
    : QObject(parent), _shell(&shell), _handler(std::move(handler)) {
    qApp->installEventFilter(this);
}

AppShortcuts::~AppShortcuts() {
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

bool AppShortcuts::editableTextHasFocus() {
    for (const QWidget* widget = QApplication::focusWidget(); widget != nullptr;
         widget = widget->parentWidget()) {
        if (isEditableText(widget)) {
            return true;
        }
    }
    return false;
}

bool AppShortcuts::blockedFor(const QWidget* receiver) const {
    if (!_shell || editableTextHasFocus()) {
        return true;
    }
    if (QApplication::activeModalWidget() != nullptr ||
        QApplication::activePopupWidget() != nullptr || widgets::DocumentLoading::active()) {
        return true;
    }
    // The window is looked up now: the shell may have been put into it after construction.
    return receiver == nullptr || receiver->window() != _shell->window();
}

bool AppShortcuts::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // Key events reach the window object first and then its focus widget: only the widget
    // delivery counts, so each press is looked at once.
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) ||
        !watched->isWidgetType()) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const std::optional<ShortcutCommand> command = matchShortcut(key->key(), key->modifiers());
    if (!command || blockedFor(static_cast<QWidget*>(watched))) {
        return false;
    }
    if (type == QEvent::ShortcutOverride) {
        // Claims the keys: Qt's shortcut map stands aside and the press is delivered.
        event->accept();
        return true;
    }
    event->accept();
    // The command starts and the handler returns at once; its own errors are its business.
    core::runGuarded([this, command] { _handler(*command); });
    return true;
}

}  // namespace vesk::shell
