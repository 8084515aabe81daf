// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "host/main_window.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "channel/channel_fixture.h"
#include "host/app_delegate.h"
#include "host/fake_file_access_system.h"

using namespace vesk;
using Side = channel::Messenger::Side;
using Kind = channel::MethodResponse::Kind;

// Plays the user interface's side of both channels on one messenger, against a real window and
// delegate. Closing the window and pressing Ctrl+Q are each tried before and after "ready": first
// quitApproved is emitted directly, then requestExit goes to the user interface instead.
TEST(MainWindowTest, EveryWayOfClosingGoesThroughTheQuitHandshake) {
    QTemporaryDir folder;
    test::FakeFileAccessSystem system;
    channel::Messenger messenger;
    channel::MethodChannel ui(host::MainWindow::kProjectOpenChannel, messenger, Side::Application);
    channel::MethodChannel menuUi(host::MainWindow::kProjectMenuChannel, messenger,
                                  Side::Application);
    host::AppDelegate delegate(folder.path(), system);
    // Declared after the delegate and messenger it is given, so it is destroyed before them.
    host::MainWindow window(delegate, messenger);
    QSignalSpy approved(&delegate, &host::AppDelegate::quitApproved);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // Nobody to ask yet: the quit is granted at once, and the window never closes by itself.
    EXPECT_FALSE(window.close());
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    // One approval from close() and one from Ctrl+Q.
    EXPECT_EQ(approved.size(), 2);

    QStringList asked;
    ui.setMethodCallHandler([&](const channel::MethodCall& call, const channel::MethodReply& r) {
        asked.append(call.method);
        r.success();
    });
    EXPECT_EQ(test::callAndSettle(ui, "ready")->kind, Kind::Success);
    EXPECT_FALSE(window.close());
    // Delivers the request and its answer; while one is unanswered, a further quit request would
    // not send a second requestExit.
    test::settle();
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
    test::settle();
    EXPECT_EQ(asked, (QStringList{"requestExit", "requestExit"}));
    // Answering requestExit approves nothing by itself, so the count stays at 2.
    EXPECT_EQ(approved.size(), 2);
    EXPECT_TRUE(window.isVisible());

    // The menu channel is the window's too.
    EXPECT_EQ(test::callAndSettle(menuUi, "remove")->kind, Kind::Success);
}
