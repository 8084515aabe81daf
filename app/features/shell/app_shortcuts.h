// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

#include <QObject>
#include <QPointer>

#include "features/shell/logic/shortcut_table.h"

class QKeyEvent;
class QWidget;

namespace vesk::shell {

// The application's keyboard shortcuts, seen for every key press of the application wherever
// the focus is. A combination of the table is taken (and its command run) unless an editable
// text field has the focus or something lies above the shell's window: a modal dialog, an
// open menu or popup, or another window that has the focus. A taken combination is claimed
// before Qt's own shortcuts, so the menu's action for the same keys does not fire as well;
// a combination not taken is left to them, and the menu's action then runs once.
class AppShortcuts : public QObject {
    Q_OBJECT

public:
    using Handler = std::function<void(ShortcutCommand command)>;

    // Watches the application's key events for as long as it lives.
    AppShortcuts(QWidget& shell, Handler handler, QObject* parent = nullptr);
    ~AppShortcuts() override;

    // Whether the shortcuts stand aside now for key events sent to `receiver`.
    bool blockedFor(const QWidget* receiver) const;
    static bool editableTextHasFocus();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> _shell;
    Handler _handler;
};

}  // namespace vesk::shell
