// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <deque>

#include <QObject>
#include <QPointer>

#include "core/scheduler.h"

class QLabel;

namespace vesk::widgets {

// How long a message stays: successes 2 s, failures 3 s, errors of the main screen 5 s, and
// 4 s where a screen names no time of its own.
enum class SnackBarKind { success, failure, screenError, standard };
core::Duration snackBarDuration(SnackBarKind kind);

// How a message looks: the usual inverse surface, or the error colours for a failure.
enum class SnackBarTone { neutral, error };

struct SnackBarOptions {
    SnackBarTone tone = SnackBarTone::neutral;
    // The bar's object name while this message shows; "snack-bar" when empty.
    QString objectName;
};

// The short messages of one window, shown one at a time at the foot of the window in the order
// they were asked for. Lives as a child of the window it serves.
class SnackBarHost : public QObject {
    Q_OBJECT

public:
    // The window's host, created on first use.
    static SnackBarHost& install(QWidget* window, core::Scheduler& scheduler);
    // The host of the window `widget` lies in, else of the window that one belongs to (a
    // dialog's messages show in the window it was opened over); null when none was installed.
    static SnackBarHost* of(const QWidget* widget);
    // Shows `text` through the host of(widget); nothing without a widget or a host.
    static void show(const QWidget* widget, const QString& text, SnackBarKind kind,
                     SnackBarOptions options = {});

    ~SnackBarHost() override;

    // Shown as plain text.
    void show(const QString& text, SnackBarKind kind, SnackBarOptions options = {});

    bool isShowing() const;
    QString currentText() const;
    // The bar itself, a child widget of the window named "snack-bar".
    QWidget* bar() const;

signals:
    void shown(const QString& text);
    void hidden();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SnackBarHost(QWidget* window, core::Scheduler& scheduler);
    void showNext();
    void place();
    void applyColors();

    struct Message {
        QString text;
        core::Duration duration;
        SnackBarOptions options;
    };

    QWidget* _window;
    core::Scheduler& _scheduler;
    QPointer<QWidget> _bar;
    QLabel* _label = nullptr;
    std::deque<Message> _queue;
    SnackBarTone _tone = SnackBarTone::neutral;
    core::TimerHandle _timer;
};

}  // namespace vesk::widgets
