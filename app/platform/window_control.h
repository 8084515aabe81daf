// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QSize>
#include <QString>

class QWidget;

namespace vesk::platform {

enum class TitleBarStyle { normal, hidden };

// The native window as the application drives it. Every operation is asynchronous, since the
// window system answers in its own time (or never); callers bound their waits.
class WindowControl {
public:
    virtual ~WindowControl() = default;

    virtual QCoro::Task<void> ensureInitialized() = 0;
    virtual QCoro::Task<void> waitUntilReadyToShow() = 0;
    virtual QCoro::Task<void> setTitleBarStyle(TitleBarStyle style, bool windowButtonsVisible) = 0;
    virtual QCoro::Task<bool> isFullScreen() = 0;
    virtual QCoro::Task<void> leaveFullScreen() = 0;
    virtual QCoro::Task<bool> isMaximized() = 0;
    virtual QCoro::Task<void> unmaximize() = 0;
    virtual QCoro::Task<bool> isMinimized() = 0;
    virtual QCoro::Task<void> restore() = 0;
    virtual QCoro::Task<void> setSize(QSize size) = 0;
    virtual QCoro::Task<void> center() = 0;
    virtual QCoro::Task<void> setMinimumSize(QSize size) = 0;
    virtual QCoro::Task<void> setBackgroundColor(QColor color) = 0;
    virtual QCoro::Task<void> setSkipTaskbar(bool skip) = 0;
    virtual QCoro::Task<void> setTitle(QString title) = 0;
    virtual QCoro::Task<void> show() = 0;
    virtual QCoro::Task<void> focus() = 0;
};

// What window preparation sets; sizes in logical pixels.
struct WindowOptions {
    QSize size{1440, 900};
    QSize minimumSize{1180, 720};
    std::optional<QColor> backgroundColor;
    std::optional<bool> skipTaskbar;
    QString title = QStringLiteral("Vesk Studio");
    TitleBarStyle titleBarStyle = TitleBarStyle::normal;
};

// Brings the window into shape, each operation awaited before the next: ready to show, title-bar
// style with the window buttons visible, out of full screen, maximised or minimised state,
// size, centred, minimum size, then the background colour and task-bar setting when the options
// have them, and the title.
QCoro::Task<void> prepareWindow(WindowControl& control, WindowOptions options);

// The window control over a top-level widget. Every operation takes effect at once. The title
// bar keeps its native decorations whatever the style, so the window buttons stay visible.
class WidgetWindowControl final : public WindowControl {
public:
    explicit WidgetWindowControl(QWidget& window);

    QCoro::Task<void> ensureInitialized() override;
    QCoro::Task<void> waitUntilReadyToShow() override;
    QCoro::Task<void> setTitleBarStyle(TitleBarStyle style, bool windowButtonsVisible) override;
    QCoro::Task<bool> isFullScreen() override;
    QCoro::Task<void> leaveFullScreen() override;
    QCoro::Task<bool> isMaximized() override;
    QCoro::Task<void> unmaximize() override;
    QCoro::Task<bool> isMinimized() override;
    QCoro::Task<void> restore() override;
    QCoro::Task<void> setSize(QSize size) override;
    QCoro::Task<void> center() override;
    QCoro::Task<void> setMinimumSize(QSize size) override;
    QCoro::Task<void> setBackgroundColor(QColor color) override;
    // Only false: a top-level window of this platform is always listed in the task bar.
    QCoro::Task<void> setSkipTaskbar(bool skip) override;
    QCoro::Task<void> setTitle(QString title) override;
    QCoro::Task<void> show() override;
    QCoro::Task<void> focus() override;

private:
    // The window, or a state error once it has gone.
    QWidget& _window() const;
    void _clearState(Qt::WindowState state);

    QPointer<QWidget> _widget;
};

}  // namespace vesk::platform
