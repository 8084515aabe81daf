// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "platform/window_control.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include "core/errors.h"

namespace vesk::platform {

// Drives a native window through awaited steps and implements those steps for a QWidget.
// prepareWindow works only through the WindowControl interface, in a fixed order: leave the
// special states, size, centre, then dress the window. The widget version does its work before its
// first suspension and reaches the widget through _window(), so an operation on a destroyed window
// ends in a StateError that the awaiting caller receives. The control is held by reference and
// must outlive the task; the options are copied into it.
QCoro::Task<void> prepareWindow(WindowControl& control, WindowOptions options) {
    // Every awaited result goes into a variable first: GCC 12 mishandles co_await inside a
    // condition.
    co_await control.waitUntilReadyToShow();
    co_await control.setTitleBarStyle(options.titleBarStyle, true);
    const bool fullScreen = co_await control.isFullScreen();
    if (fullScreen) {
        co_await control.leaveFullScreen();
    }
    // Asked afresh after leaving full screen, because the states are separate flags: a window can
    // be both maximised and minimised, and each flag is cleared in turn.
    const bool maximized = co_await control.isMaximized();
    if (maximized) {
        co_await control.unmaximize();
    }
    const bool minimized = co_await control.isMinimized();
    if (minimized) {
        co_await control.restore();
    }
    co_await control.setSize(options.size);
    // Centring works from the current size, so it must follow setSize.
    co_await control.center();
    co_await control.setMinimumSize(options.minimumSize);
    if (options.backgroundColor) {
        co_await control.setBackgroundColor(*options.backgroundColor);
    }
    if (options.skipTaskbar) {
        co_await control.setSkipTaskbar(*options.skipTaskbar);
    }
    co_await control.setTitle(options.title);
}

WidgetWindowControl::WidgetWindowControl(QWidget& window) : _widget(&window) {}

// QPointer turns null when the widget is destroyed, so each operation fetches the window here
// instead of keeping a raw pointer that could dangle.
QWidget& WidgetWindowControl::_window() const {
    if (!_widget) {
        throw core::StateError(QStringLiteral("the window has been closed"));
    }
    return *_widget;
}

void WidgetWindowControl::_clearState(Qt::WindowState state) {
    // setWindowState, unlike showNormal(), leaves a hidden window hidden.
    QWidget& window = _window();
    // Masking out one flag keeps the others: clearing minimised on a minimised and maximised
    // window leaves it maximised.
    window.setWindowState(window.windowState() & ~state);
}

QCoro::Task<void> WidgetWindowControl::ensureInitialized() {
    _window();
    co_return;
}

QCoro::Task<void> WidgetWindowControl::waitUntilReadyToShow() {
    // Nothing to wait for with a widget; the call only checks that the window still exists.
    _window();
    co_return;
}

QCoro::Task<void> WidgetWindowControl::setTitleBarStyle(TitleBarStyle, bool) {
    _window();
    co_return;
}

QCoro::Task<bool> WidgetWindowControl::isFullScreen() {
    co_return _window().isFullScreen();
}

QCoro::Task<void> WidgetWindowControl::leaveFullScreen() {
    _clearState(Qt::WindowFullScreen);
    co_return;
}

QCoro::Task<bool> WidgetWindowControl::isMaximized() {
    co_return _window().isMaximized();
}

QCoro::Task<void> WidgetWindowControl::unmaximize() {
    _clearState(Qt::WindowMaximized);
    co_return;
}

QCoro::Task<bool> WidgetWindowControl::isMinimized() {
    co_return _window().isMinimized();
}

QCoro::Task<void> WidgetWindowControl::restore() {
    _clearState(Qt::WindowMinimized);
    co_return;
}

QCoro::Task<void> WidgetWindowControl::setSize(QSize size) {
    _window().resize(size);
    co_return;
}

QCoro::Task<void> WidgetWindowControl::center() {
    QWidget& window = _window();
    // A widget without a screen falls back to the primary one; with neither, the window stays
    // where it is.
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        // For example, 1440x900 in an available area of 1920x1040 at the origin lands at (240,
        // 70).
        window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                               screen->availableGeometry()));
    }
    co_return;
}

QCoro::Task<void> WidgetWindowControl::setMinimumSize(QSize size) {
    _window().setMinimumSize(size);
    co_return;
}

QCoro::Task<void> WidgetWindowControl::setBackgroundColor(QColor color) {
    QWidget& window = _window();
    // Changing a copy of the current palette keeps the colours of the other roles.
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, color);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    co_return;
}

QCoro::Task<void> WidgetWindowControl::setSkipTaskbar(bool skip) {
    // Checked first, so a closed window gives the state error for either value of skip.
    _window();
    if (skip) {
        throw core::UnsupportedError(QStringLiteral("hiding the window from the task bar"));
    }
    co_return;
}

QCoro::Task<void> WidgetWindowControl::setTitle(QString title) {
    _window().setWindowTitle(title);
    co_return;
}

QCoro::Task<void> WidgetWindowControl::show() {
    _window().show();
    co_return;
}

QCoro::Task<void> WidgetWindowControl::focus() {
    QWidget& window = _window();
    // raise() only changes the stacking order; activateWindow() is what asks for keyboard focus.
    window.raise();
    window.activateWindow();
    co_return;
}

}  // namespace vesk::platform
