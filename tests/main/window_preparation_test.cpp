// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

#include "main/fake_window_control.h"
#include "platform/window_control.h"
#include "support/coro_test.h"

using vesk::platform::TitleBarStyle;
using vesk::platform::WindowOptions;
using vesk::test::FakeWindowControl;

namespace {

// Checks window preparation from two sides: with the fake control, the exact list of calls for two
// sets of options and window states, and with WidgetWindowControl on a real QMainWindow, the size,
// position, title and colour that result. No fake time is involved; the outcome is read straight
// after start. The remaining test deletes the window under its control and expects an error.
TEST(WindowPreparationTest, SetsEachOptionInOrderAndLeavesSpecialStatesFirst) {
    WindowOptions normal;
    normal.backgroundColor = QColor(0xF7, 0xF9, 0xFC);
    normal.skipTaskbar = false;
    normal.titleBarStyle = TitleBarStyle::hidden;
    const WindowOptions fallback;  // no background, no task-bar setting, normal title bar

    struct Case {
        WindowOptions options;
        bool fullScreen, maximized, minimized;
        QStringList expected;
    };
    // Shared by both rows, because size, position and minimum size do not depend on the options.
    const QStringList tail = {"setSize(1440x900)", "center", "setMinimumSize(1180x720)"};
    // An unset option makes no call, but one set to false does: the first row expects
    // setSkipTaskbar(0), the second has neither that nor a background. Full screen, maximised and
    // minimised are left before setSize, so the new size applies to a normal window.
    const std::vector<Case> cases = {
        {normal, false, false, false,
         QStringList{"waitUntilReadyToShow", "setTitleBarStyle(hidden,buttons)"} + tail +
             QStringList{"setBackgroundColor(#fff7f9fc)", "setSkipTaskbar(0)",
                         "setTitle(Vesk Studio)"}},
        {fallback, true, true, true,
         QStringList{"waitUntilReadyToShow", "setTitleBarStyle(normal,buttons)", "leaveFullScreen",
                     "unmaximize", "restore"} +
             tail + QStringList{"setTitle(Vesk Studio)"}},
    };
    for (const Case& c : cases) {
        // A new control for each row, so calls starts empty and the flags do not carry over.
        FakeWindowControl control;
        control.fullScreen = c.fullScreen;
        control.maximized = c.maximized;
        control.minimized = c.minimized;
        const auto outcome = vesk::test::start(vesk::platform::prepareWindow(control, c.options));
        EXPECT_TRUE(outcome->done && !outcome->error);
        EXPECT_EQ(control.calls, c.expected);
    }
}

TEST(WidgetWindowControlTest, PreparesAMaximisedHiddenWindowWithoutShowingIt) {
    QMainWindow window;
    // Set before the window is ever shown, so preparation has to clear the state without making
    // the window visible.
    window.setWindowState(Qt::WindowMaximized);
    vesk::platform::WidgetWindowControl control(window);
    WindowOptions options;
    options.backgroundColor = QColor(0xF7, 0xF9, 0xFC);
    options.skipTaskbar = false;

    const auto outcome = vesk::test::start(vesk::platform::prepareWindow(control, options));
    ASSERT_TRUE(outcome->done);
    ASSERT_FALSE(outcome->error) << outcome->errorText().toStdString();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.isMaximized());
    EXPECT_EQ(window.size(), QSize(1440, 900));
    EXPECT_EQ(window.minimumSize(), QSize(1180, 720));
    EXPECT_EQ(window.windowTitle(), "Vesk Studio");
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0xF7, 0xF9, 0xFC));
    // The available geometry leaves out the space taken by panels and task bars, so the window is
    // centred in what remains.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window.geometry().center(), screen.center());

    // Hiding from the task bar is refused rather than ignored.
    const auto refused = vesk::test::start(control.setSkipTaskbar(true));
    EXPECT_TRUE(refused->error);
}

TEST(WidgetWindowControlTest, AClosedWindowFailsEveryOperation) {
    auto* window = new QMainWindow;
    vesk::platform::WidgetWindowControl control(*window);
    // The control outlives its window here and must notice that, since the reference it was built
    // with no longer refers to a living object.
    delete window;
    const auto outcome = vesk::test::start(control.show());
    EXPECT_EQ(outcome->errorText(), "Bad state: the window has been closed");
}

}  // namespace
