// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/startup/startup_host.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include "features/startup/startup_failure_page.h"
#include "l10n/app_strings.h"
#include "support/coro_test.h"
#include "support/fake_scheduler.h"
#include "widgets/progress_spinner.h"
#include "widgets/theme.h"

using vesk::startup::StartupFailurePage;
using vesk::startup::StartupHost;

namespace {

// Tests the host that shows a spinner at startup and then swaps in either the real root or a
// failure page. The tests drive it through complete, completeWithFailure and firstFrame, and judge
// what is painted by grabbing images and comparing pixels with the expected background. The first
// result is final, so the order of the calls on a host matters. This helper supplies the
// background colour expected of the failure page.
QRgb failureSurface() {
    return vesk::widgets::Theme::of(vesk::widgets::ThemeSeed::startupFailure,
                                    vesk::widgets::Brightness::light)
        .color(vesk::widgets::ColorRole::surface)
        .rgba();
}

// Tells whether anything was drawn in the area by looking for one pixel that differs from the
// background. QRect's bottom() and right() are the last row and column inside it, hence the <=.
// The area must lie within the image.
bool inked(const QImage& image, const QRect& area, QRgb background) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) != background) {
                return true;
            }
        }
    }
    return false;
}

class StartupHostTest : public testing::Test {
protected:
    // Declared before the host, which is constructed with it, so it also outlives the host.
    vesk::test::FakeScheduler scheduler;
    StartupHost host{scheduler};
};

TEST_F(StartupHostTest, ShowsTheSpinnerCentredOnItsBackgroundUntilTheFirstResult) {
    host.resize(800, 600);
    host.show();
    const QImage image = host.grab().toImage();
    // A point near the corner, well away from the centred spinner, shows the bare background.
    EXPECT_EQ(image.pixel(3, 3), StartupHost::kBackground);
    auto* spinner = host.findChild<vesk::widgets::ProgressSpinner*>("startup-spinner");
    ASSERT_NE(spinner, nullptr);
    const QRect area(spinner->mapTo(&host, QPoint(0, 0)), spinner->size());
    EXPECT_EQ(area.center(), host.rect().center());
    EXPECT_TRUE(inked(image, area, StartupHost::kBackground));
    EXPECT_FALSE(host.isCompleted());

    auto* root = new QLabel("root");
    host.complete(root);
    EXPECT_EQ(host.result(), root);
    EXPECT_TRUE(root->isVisible());
    EXPECT_FALSE(spinner->isVisible());

    // The first result is final: a later root is dropped, a later failure ignored.
    const QPointer<QLabel> late = new QLabel("late");
    host.complete(late);
    host.completeWithFailure();
    // A QPointer turns null when its object is deleted, so this shows that the host destroyed the
    // late root and did not just ignore it.
    EXPECT_TRUE(late.isNull());
    EXPECT_EQ(host.result(), root);
}

TEST_F(StartupHostTest, TheFirstFrameEndsOnceTheHostIsPaintedInAnExposedWindow) {
    // The wait starts while the host is still hidden, to show that it does not end early.
    const auto frame = vesk::test::start(host.firstFrame());
    QCoreApplication::processEvents();
    EXPECT_FALSE(frame->done) << "a hidden host has no frame";
    host.show();
    // Returns as soon as the frame is done; the 60 seconds are only an upper limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->done; }, 60000));
    EXPECT_FALSE(frame->error);
    // Later waits end at once.
    const auto again = vesk::test::start(host.firstFrame());
    QCoreApplication::processEvents();
    // One round of events is enough now, since the host has already been painted.
    EXPECT_TRUE(again->done);
}

TEST_F(StartupHostTest, TheFailurePageExplainsWithinItsWidthAndHasNoControl) {
    host.resize(1440, 900);
    host.completeWithFailure();
    host.show();
    // The cast gives null if the result is another kind of widget, which the next check catches.
    auto* page = qobject_cast<StartupFailurePage*>(host.result());
    ASSERT_NE(page, nullptr);
    const vesk::l10n::AppStrings strings = vesk::l10n::AppStrings::current();
    auto* title = page->findChild<QLabel*>("startup-failure-title");
    auto* body = page->findChild<QLabel*>("startup-failure-body");
    ASSERT_TRUE(title && body && page->findChild<QLabel*>("startup-failure-icon"));
    EXPECT_EQ(title->text(), strings.startupFailureTitle());
    EXPECT_EQ(body->text(), strings.startupFailureBody());
    EXPECT_EQ(body->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);

    auto* content = page->findChild<QWidget*>("startup-failure-content");
    ASSERT_NE(content, nullptr);
    // The host is 1440 wide, more than the content may use, so the content must stop exactly at
    // its maximum.
    EXPECT_EQ(content->width(), StartupFailurePage::kMaxContentWidth);
    // Centres are whole pixels, so an odd and an even width can differ by one.
    EXPECT_NEAR(content->geometry().center().x(), page->rect().center().x(), 1);
    EXPECT_TRUE(page->findChildren<QAbstractButton*>().isEmpty());

    // The page itself is grabbed, so the title's position is mapped to the page and not to the
    // host.
    const QImage image = page->grab().toImage();
    EXPECT_EQ(image.pixel(3, 3), failureSurface());
    EXPECT_TRUE(
        inked(image, QRect(title->mapTo(page, QPoint(0, 0)), title->size()), failureSurface()));
}

}  // namespace
