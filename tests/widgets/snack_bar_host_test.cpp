// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/snack_bar_host.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>

#include "support/widget_test.h"
#include "widgets/theme.h"

using namespace vesk::widgets;
using vesk::core::Duration;

using SnackBarHostTest = vesk::test::WindowTest;

// Drives the message bar of a window by advancing a scheduler by hand, so display times are
// checked to the millisecond without real waiting. A message shows at once when the bar is idle
// and otherwise waits; when the current one runs out, the next takes its place or the bar hides.
// The kind sets how long a message stays, while its colours and object name apply only as long as
// it is showing. Hosts belong to windows, and a dialog without one uses that of the window beneath
// it.
TEST_F(SnackBarHostTest, EachKindStaysForItsOwnTime) {
    const std::pair<SnackBarKind, int> kinds[] = {
        {SnackBarKind::success, 2000},
        {SnackBarKind::failure, 3000},
        {SnackBarKind::screenError, 5000},
        {SnackBarKind::standard, 4000},
    };
    SnackBarHost& host = SnackBarHost::install(&window, scheduler);
    for (const auto& [kind, milliseconds] : kinds) {
        host.show(QStringLiteral("Saved"), kind);
        EXPECT_TRUE(host.bar()->isVisible());
        // Stopping one millisecond short and then taking the last one pins the time from both
        // sides: a success message still shows at 1999 and is gone at 2000.
        scheduler.advance(Duration(milliseconds - 1));
        EXPECT_TRUE(host.isShowing()) << milliseconds;
        EXPECT_EQ(host.currentText(), QStringLiteral("Saved"));
        scheduler.advance(Duration(1));
        // The bar must be idle again here, or the next kind would be queued and its time would
        // start late.
        EXPECT_FALSE(host.isShowing()) << milliseconds;
        EXPECT_FALSE(host.bar()->isVisible());
    }
}

TEST_F(SnackBarHostTest, MessagesWaitTheirTurnAndEachGetsItsFullTime) {
    SnackBarHost& host = SnackBarHost::install(&window, scheduler);
    host.show(QStringLiteral("Open failed: no such file"), SnackBarKind::screenError);
    scheduler.advance(Duration(1000));
    // Queued at 1000 ms, this waits for the first message to end at 5000 and then stays until
    // 7000. Were its time counted from this call, it would be over at 3000.
    host.show(QStringLiteral("Imported"), SnackBarKind::success);
    EXPECT_EQ(host.currentText(), QStringLiteral("Open failed: no such file"));
    scheduler.advance(Duration(4000));
    EXPECT_EQ(host.currentText(), QStringLiteral("Imported"));
    scheduler.advance(Duration(1999));
    EXPECT_EQ(host.currentText(), QStringLiteral("Imported"));
    scheduler.advance(Duration(1));
    EXPECT_FALSE(host.isShowing());
}

TEST_F(SnackBarHostTest, OneHostPerWindowFoundFromAnyWidgetInIt) {
    QWidget child(&window);
    SnackBarHost& host = SnackBarHost::install(&child, scheduler);
    // Installing from a child attaches the host to the whole window, so installing again from the
    // window returns the same one and adds no second.
    EXPECT_EQ(&SnackBarHost::install(&window, scheduler), &host);
    EXPECT_EQ(SnackBarHost::of(&child), &host);

    QWidget other;
    // Looking up a host never creates one: a window without it gives null until install is called.
    EXPECT_EQ(SnackBarHost::of(&other), nullptr);
    EXPECT_NE(&SnackBarHost::install(&other, scheduler), &host);

    // A dialog's messages show in the window it was opened over, unless it has its own host.
    QDialog dialog(&window);
    QWidget inDialog(&dialog);
    EXPECT_EQ(SnackBarHost::of(&inDialog), &host);
    SnackBarHost& own = SnackBarHost::install(&inDialog, scheduler);
    EXPECT_NE(&own, &host);
    // The same lookup gave the outer window's host a moment ago; the nearer one takes over as soon
    // as it exists.
    EXPECT_EQ(SnackBarHost::of(&inDialog), &own);
}

TEST_F(SnackBarHostTest, SitsAtTheFootOfTheWindowAndFollowsItsSize) {
    SnackBarHost& host = SnackBarHost::install(&window, scheduler);
    host.show(QStringLiteral("Print job sent: poster.prn"), SnackBarKind::success);
    QWidget* bar = host.bar();
    vesk::test::saveSnapshot(window, QStringLiteral("snack_bar"));
    const auto expectPlaced = [&] {
        EXPECT_NEAR(bar->geometry().center().x(), window.width() / 2.0, 1);
        // QRect's bottom is the last row inside the rectangle, hence the extra 1. In a window 300
        // high it is 287, which leaves 12 free rows below the bar.
        EXPECT_EQ(bar->geometry().bottom(), window.height() - 1 - 12);
        EXPECT_GE(bar->height(), 48);
        EXPECT_LE(bar->width(), window.width() - 24);
    };
    expectPlaced();
    window.resize(400, 300);
    expectPlaced();
    // A long text wraps instead of running out of the window.
    host.show(QString(400, u'x').replace(QStringLiteral("xxxxx"), QStringLiteral("xxxx ")),
              SnackBarKind::failure);
    // The long text, 80 groups of four letters with spaces to break at, is queued behind the
    // success message, whose 2000 ms must pass before the bar shows it.
    scheduler.advance(Duration(2000));
    expectPlaced();
    EXPECT_GT(bar->height(), 48);

    const QImage image = vesk::test::grabImage(window);
    const QRect box = bar->geometry();
    // The small patch near the corner is meant to hold background and no text, and the share of
    // 0.95 tolerates a few differing pixels.
    EXPECT_GT(vesk::test::colorShare(image, QRect(box.left() + 4, box.top() + 4, 8, 6),
                                     Theme::current().color(ColorRole::inverseSurface)),
              0.95);
}

TEST_F(SnackBarHostTest, AWindowClosedWhileAMessageShowsLeavesNoTimerBehind) {
    // Created on the heap so that it can be destroyed in the middle of a message.
    auto* doomed = new QWidget;
    doomed->show();
    SnackBarHost::install(doomed, scheduler).show(QStringLiteral("Saved"), SnackBarKind::success);
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    delete doomed;
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    // Runs past the 2000 ms of the message, when a leftover callback would reach a host that no
    // longer exists.
    scheduler.advance(Duration(5000));
}

// A failure stands out in the error colours and may carry a key of its own; the next message
// looks and is named as usual again.
TEST_F(SnackBarHostTest, AnErrorMessageShowsInTheErrorColoursUnderItsOwnKey) {
    SnackBarHost& host = SnackBarHost::install(&window, scheduler);
    const auto colourAt = [&](QWidget* bar) {
        const QImage image = vesk::test::grabImage(window);
        const QRect box = bar->geometry();
        return image.pixelColor(box.left() + 8, box.top() + 6);
    };
    // The tone is error but the kind is success, so the colours come from one and the 2000 ms from
    // the other.
    host.show(QStringLiteral("error: Printer is offline or unavailable."), SnackBarKind::success,
              {SnackBarTone::error, QStringLiteral("workspace_output_snackbar")});
    // Queued before the checks below, so a waiting message must not change the name or colours of
    // the one on show.
    host.show(QStringLiteral("Imported"), SnackBarKind::success);
    QWidget* bar = host.bar();
    EXPECT_EQ(bar->objectName(), QStringLiteral("workspace_output_snackbar"));
    EXPECT_TRUE(
        vesk::test::nearColor(colourAt(bar), Theme::current().color(ColorRole::errorContainer)));
    const auto* text = bar->findChild<QLabel*>(QStringLiteral("snack-bar-text"));
    EXPECT_EQ(text->palette().color(QPalette::WindowText),
              Theme::current().color(ColorRole::onErrorContainer));

    // The bar and label pointers taken earlier are used again from here on, so the host has to
    // restyle the same widgets for the next message instead of building new ones.
    scheduler.advance(Duration(2000));
    EXPECT_EQ(host.currentText(), QStringLiteral("Imported"));
    EXPECT_EQ(bar->objectName(), QStringLiteral("snack-bar"));
    EXPECT_TRUE(
        vesk::test::nearColor(colourAt(bar), Theme::current().color(ColorRole::inverseSurface)));
    EXPECT_EQ(text->palette().color(QPalette::WindowText),
              Theme::current().color(ColorRole::onInverseSurface));
}
