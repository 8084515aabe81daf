// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The maintenance page over the real models on the fake engine, in a window with snack bars.
#include "features/maintenance/maintenance_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "features/maintenance/delayed_tool_tip.h"
#include "features/maintenance/power_cleaning_dialog.h"
#include "maintenance_engine.h"
#include "models/maintenance_lock.h"
#include "models/print_settings_model.h"
#include "models_test_support.h"
#include "support/widget_test.h"
#include "widgets/panel_number_field.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

using namespace vesk;
using maintenance::MaintenancePage;
using test::findByName;

namespace {

// The page, the lock and the snack bars share one window, and a virtual scheduler drives every
// delay. Tests change the fake engine's fields, let the application state read them, and then look
// at the widgets by name.
class MaintenancePageTest : public test::ModelsTest {
protected:
    void SetUp() override {
        ModelsTest::SetUp();
        // The settings and the state must exist before the page is built, because the page is
        // given both.
        initializeState();
        // The value 7 offers all three actions. The printer is known to the lock before the page
        // first shows, so every test begins at the closed gate.
        lock.syncPrinter(7, "user:p", "vesk_original");
        window.resize(720, 640);
        snackBars = &widgets::SnackBarHost::install(&window, scheduler);
        page = new MaintenancePage(scheduler, lock, &*settings, state.get(), &window);
        page->resize(window.size());
        window.show();
        test::processEvents();
    }

    void TearDown() override {
        test::hideWindows();
        // The window is a member and outlives this call, so the page would otherwise live on after
        // the base class has torn down the state it uses. Deleting a child also takes it out of
        // its parent, so the window does not delete it again.
        delete page;
        test::processEvents();
        // The theme is global, and a test that ended in dark mode would colour the ones after it.
        widgets::Theme::apply(widgets::Theme::standard(widgets::Brightness::light));
        ModelsTest::TearDown();
    }

    template <typename T = QWidget>
    T* find(const QString& name) const {
        return findByName<T>(&window, name);
    }

    void press(const QString& name) {
        ASSERT_NE(find(name), nullptr) << name.toStdString();
        // The click may only schedule its work, so the scheduler is flushed after the events and
        // the events are processed again to show the result.
        test::click(find(name));
        test::processEvents();
        scheduler.flush();
        test::processEvents();
    }

    // Types into a field and leaves it with Return.
    void enter(const QString& field, const QString& text) {
        auto* edit = find<QLineEdit>(field);
        ASSERT_NE(edit, nullptr) << field.toStdString();
        edit->setFocus();
        // Selecting the old text first makes the typed text replace it instead of being inserted
        // into it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        test::processEvents();
    }

    // Unlocks the visit and presses Power cleaning: its confirmation, or null.
    maintenance::PowerCleaningDialog* askPowerCleaning() {
        // Unlocks through the lock itself, since the gate has its own test.
        lock.unlock();
        test::processEvents();
        press("power_cleaning");
        // The confirmation is a window of its own, so the search covers all windows and not just
        // the page's.
        return test::findInWindows<maintenance::PowerCleaningDialog>("power-cleaning-confirmation");
    }

    // The engine's state changed: the application state reads it and notifies.
    void engineChanged() {
        // Changing a field of the fake engine tells nobody. The page follows only after the state
        // has read the engine again.
        state->refreshStatus();
        test::processEvents();
    }

    // Visibility is judged relative to the window, so a widget inside a hidden panel counts as not
    // showing, and so does one that does not exist.
    bool showing(const QString& name) const {
        return find(name) != nullptr && find(name)->isVisibleTo(&window);
    }

    // Built from the base class's engine before SetUp runs, so the maintenance functions are
    // defined by the time the state and the page first ask for them.
    test::MaintenanceEngine maintenance{engine};
    models::MaintenanceLock lock;
    QWidget window;
    widgets::SnackBarHost* snackBars = nullptr;
    MaintenancePage* page = nullptr;
};

TEST_F(MaintenancePageTest, TheGateOpensOnAClickOrOnAPressHeldFor500ms) {
    EXPECT_TRUE(showing("maintenance-risk-gate"));
    EXPECT_FALSE(showing("maintenance-actions"));
    EXPECT_EQ(find<QLabel>("maintenance-risk-message")->text(),
              "Maintenance can consume ink and alter printer state. Unlock is for this visit only; "
              "leaving this page, changing printer, or restarting locks it again.");
    EXPECT_LE(find("maintenance-risk-gate")->width(), MaintenancePage::kGateWidth);
    test::saveSnapshot(window, "maintenance-gate");

    QWidget* unlock = find("maintenance-unlock");
    QTest::mousePress(unlock, Qt::LeftButton);
    // The scheduler's time is virtual, so both sides of the limit can be checked exactly: 499 ms
    // is too short and one more opens the gate.
    scheduler.advance(core::Duration(499));
    EXPECT_FALSE(lock.unlocked());
    scheduler.advance(core::Duration(1));
    EXPECT_TRUE(lock.unlocked()) << "held for 500 ms";
    // The hold has already unlocked, and this release over the button would complete a click. The
    // generation staying at 1 shows that it is not counted as a second unlock.
    QTest::mouseRelease(unlock, Qt::LeftButton);
    test::processEvents();
    EXPECT_TRUE(showing("maintenance-actions"));
    EXPECT_EQ(lock.unlockGeneration(), 1) << "the release unlocks nothing more";

    // Locking does not reset the generation, which is why the next successful unlock below gives
    // 2.
    lock.lock();
    test::processEvents();
    EXPECT_TRUE(showing("maintenance-risk-gate"));
    QTest::mousePress(unlock, Qt::LeftButton);
    scheduler.advance(core::Duration(300));
    QTest::mouseRelease(unlock, Qt::LeftButton, {}, QPoint(-5, -5));  // released outside
    // The time since the press is now 800 ms, well past the limit. The gate staying shut shows
    // that the release stopped the hold.
    scheduler.advance(core::Duration(500));
    EXPECT_FALSE(lock.unlocked()) << "a short press outside is no click";
    press("maintenance-unlock");
    EXPECT_TRUE(lock.unlocked());
    EXPECT_EQ(lock.unlockGeneration(), 2);
}

TEST_F(MaintenancePageTest, ButtonsAndFieldsFollowTheActionBitsAndTheBusyFlag) {
    lock.unlock();
    test::processEvents();
    struct Case {
        int bits;
        QStringList buttons;
        bool fields;
    };
    const QStringList all = {"nozzle_check", "head_cleaning", "power_cleaning"};
    // Bit 1 stands for the nozzle check, 2 for head cleaning and 4 for power cleaning, so 5 shows
    // the first and the last. The two fields go with the head cleaning bit and are therefore
    // missing for 5 alone.
    for (const Case& c : {Case{5, {"nozzle_check", "power_cleaning"}, false},
                          Case{2, {"head_cleaning"}, true}, Case{7, all, true}}) {
        maintenance.actions = c.bits;
        engineChanged();
        for (const QString& id : all) {
            // Every button is checked in every case, so one left over from the previous bits is
            // caught as well.
            EXPECT_EQ(showing(id), c.buttons.contains(id)) << c.bits << " " << id.toStdString();
        }
        EXPECT_EQ(showing("auto_clean_white_area"), c.fields) << c.bits;
        EXPECT_EQ(showing("timed_cleaning_hours"), c.fields) << c.bits;
    }
    EXPECT_EQ(find<QPushButton>("nozzle_check")->text(), "Print head nozzle check");
    // The captions differ in length, yet the buttons must share one width.
    EXPECT_EQ(find("nozzle_check")->width(), find("power_cleaning")->width());
    EXPECT_LE(find("maintenance-actions")->width(), MaintenancePage::kActionsWidth);

    // The last case left all actions on offer, so every control is present here. Being busy
    // disables them and does not hide them.
    maintenance.busy = true;
    engineChanged();
    for (const QString& id : all + QStringList{"auto_clean_white_area", "timed_cleaning_hours"}) {
        EXPECT_FALSE(find(id)->isEnabled()) << id.toStdString();
    }
    maintenance.busy = false;
    engineChanged();
    EXPECT_TRUE(find("head_cleaning")->isEnabled());
}

TEST_F(MaintenancePageTest, TheWhiteAreaFieldShowsTheUnitClampsAndTakesRefusalsBack) {
    // The model stores square millimetres. 1000000 of them are one square metre, or 10.76 square
    // feet, the text expected below.
    settings->setAutoHeadCleanWhiteAreaMM2(1000000);
    state->setUnitSystem("imperial");
    lock.unlock();
    test::processEvents();
    EXPECT_EQ(find<widgets::PanelNumberField>("auto_clean_white_area")->arguments().label,
              "Auto clean white area (ft²)");
    // The upper limit is 100 square metres, which is 1076.39 square feet.
    EXPECT_NEAR(find<widgets::PanelNumberField>("auto_clean_white_area")->arguments().max, 1076.39,
                0.01);
    EXPECT_EQ(find<QLineEdit>("auto_clean_white_area_input")->text(), "10.76");
    enter("auto_clean_white_area_input", "1");
    // One square foot is 92903.04 square millimetres, and the engine receives the whole number.
    EXPECT_EQ(test::ModelEngine::current().lastWhiteArea, 92903);

    state->setUnitSystem("metric");
    test::processEvents();
    EXPECT_EQ(find<widgets::PanelNumberField>("auto_clean_white_area")->arguments().label,
              "Auto clean white area (m²)");
    // 150 is above the limit of 100 square metres, so the engine receives 100000000 and the field
    // shows the clamped value, not the typed one.
    enter("auto_clean_white_area_input", "150");
    EXPECT_EQ(test::ModelEngine::current().lastWhiteArea, 100000000);
    EXPECT_EQ(find<QLineEdit>("auto_clean_white_area_input")->text(), "100.00");

    // A refusal comes up in the snack bar, translated, and the field shows the kept value.
    test::ModelEngine::current().maintenanceAnswer = "error: The area is not accepted.";
    enter("auto_clean_white_area_input", "3");
    EXPECT_EQ(find<QLineEdit>("auto_clean_white_area_input")->text(), "100.00");
    // The "error: " marker in front of the engine's answer is dropped before the text is shown.
    EXPECT_EQ(snackBars->currentText(), "The area is not accepted.");

    // Each field's hint comes once the pointer has rested on it for 500 ms.
    QWidget* hint = find("timed-cleaning-hint");
    auto* tip = hint->findChild<maintenance::DelayedToolTip*>();
    ASSERT_NE(tip, nullptr);
    // The events are sent straight to the hint, so the test does not depend on where the real
    // pointer is.
    QEvent enterEvent(QEvent::Enter);
    QCoreApplication::sendEvent(hint, &enterEvent);
    scheduler.advance(core::Duration(499));
    EXPECT_FALSE(tip->isShowing());
    scheduler.advance(core::Duration(1));
    EXPECT_TRUE(tip->isShowing());
    EXPECT_EQ(tip->text(),
              "Cleans at the set interval and restarts the timer after success. Set "
              "to 0 to disable; deferred while offline. Applies while the app is "
              "open and this printer is selected.");
    QEvent leaveEvent(QEvent::Leave);
    QCoreApplication::sendEvent(hint, &leaveEvent);
    // Leaving hides the tip at once; no time passes between the event and this check.
    EXPECT_FALSE(tip->isShowing());

    maintenance.hoursAnswer = "";
    enter("timed_cleaning_hours_input", "12.25");
    EXPECT_EQ(maintenance.hours, 12.25) << "the value as typed, shown with one decimal";
    // 12.25 is rounded to 12.3 for display only. Storing the displayed text would have changed the
    // interval.
    EXPECT_EQ(find<QLineEdit>("timed_cleaning_hours_input")->text(), "12.3");
    test::saveSnapshot(window, "maintenance-actions");
}

TEST_F(MaintenancePageTest, PowerCleaningAsksFirstAndADoubleClickSendsOneCleaning) {
    auto* question = askPowerCleaning();
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(question->isVisible());
    // A pixel close to the corner lies on the plate itself, away from the text and the buttons.
    EXPECT_TRUE(test::nearColor(test::grabImage(*question).pixel(3, 3),
                                QColor(maintenance::PowerCleaningDialog::kBackground)));
    EXPECT_TRUE(question->findChild<QLabel*>("power-cleaning-damage-warning")->font().bold());
    test::saveSnapshot(*question, "maintenance-power-cleaning");
    // The page's other buttons wait for the answer.
    EXPECT_FALSE(find("nozzle_check")->isEnabled());
    test::click(question->findChild<QWidget*>("cancel-power-cleaning"));
    test::processEvents();
    // The asked list records refused requests too, so its being empty means that cancelling sent
    // nothing at all.
    EXPECT_TRUE(maintenance.asked.empty());
    EXPECT_TRUE(find("nozzle_check")->isEnabled());

    press("power_cleaning");
    // Looked up again, because the cancelled question must not be used any more.
    question = test::findInWindows<maintenance::PowerCleaningDialog>("power-cleaning-confirmation");
    ASSERT_NE(question, nullptr);
    test::click(question->findChild<QWidget*>("confirm-power-cleaning"));
    test::processEvents();
    scheduler.flush();
    test::processEvents();
    EXPECT_EQ(maintenance.ran, std::vector<std::string>({"power_cleaning"}));
    EXPECT_EQ(snackBars->currentText(), "Sending printer maintenance…") << "translated";

    // The confirmed cleaning left the fake busy. It is made idle and its records are emptied, so
    // the double click is judged on its own.
    maintenance.busy = false;
    maintenance.ran.clear();
    maintenance.asked.clear();
    engineChanged();
    QWidget* cleaning = find("head_cleaning");
    // Sent to the native window, so the presses arrive through Qt's window handling as a user's
    // would. Positions must then be given in the window's coordinates.
    QTest::mouseDClick(cleaning->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                       cleaning->mapTo(cleaning->window(), cleaning->rect().center()));
    test::click(cleaning);
    test::processEvents();
    // One entry proves more than one run would: the engine would have recorded the further clicks
    // even while refusing them, so the page itself held them back.
    EXPECT_EQ(maintenance.asked, std::vector<std::string>({"head_cleaning"}));
}

// On the red plate the focus must still show which of Cancel and Clean Space would press.
TEST_F(MaintenancePageTest, ThePowerCleaningButtonsShowTheFocus) {
    auto* question = askPowerCleaning();
    ASSERT_NE(question, nullptr);
    // Keyboard focus belongs to the active window, so the dialog has to be active before its
    // buttons can show it.
    QApplication::setActiveWindow(question);
    for (const char* name : {"cancel-power-cleaning", "confirm-power-cleaning"}) {
        auto* button = question->findChild<QWidget*>(name);
        ASSERT_NE(button, nullptr) << name;
        // Twice the width is what the top and bottom edges of a one-pixel frame would cover, so a
        // button 100 pixels wide needs at least 200 changed pixels.
        EXPECT_GE(test::focusPixels(*button), 2 * button->width()) << name;
    }
    // Closes the question while the page is still there, before the fixture deletes it.
    question->reject();
    test::processEvents();
}

// The engine answers a start at once and runs the job afterwards: the page says that it is on
// its way, then how it ended, once the engine is idle with the job's last word.
TEST_F(MaintenancePageTest, AMaintenanceJobSaysOnItsPageHowItEnded) {
    struct Case {
        const char* label;
        std::string outcome;
        QString shown;
    };
    const std::vector<Case> cases{
        {"sent", "Printer maintenance sent.", "Printer maintenance sent."},
        {"failed", "Printer maintenance failed: the queue is gone",
         "Printer maintenance failed: the queue is gone"},
    };
    // Time moves in steps of 100 ms with the events processed after each, so five seconds are 50
    // steps. Work queued by one step is done before the next, as it would be in real time.
    const auto run = [&](core::Duration time) {
        for (core::Duration spent{}; spent < time; spent += core::Duration(100)) {
            scheduler.advance(core::Duration(100));
            test::processEvents();
        }
    };
    lock.unlock();
    test::processEvents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new spy for each case, so the counts start from zero again.
        QSignalSpy shown(snackBars, &widgets::SnackBarHost::shown);
        engine.status = "Sending printer maintenance...";
        // The press makes the fake busy, and the message that follows is the answer to the start,
        // not the job's outcome.
        press("nozzle_check");
        ASSERT_EQ(shown.count(), 1);
        EXPECT_EQ(shown.at(0).at(0).toString(), "Sending printer maintenance…");
        EXPECT_FALSE(find("nozzle_check")->isEnabled());
        run(std::chrono::seconds(5));
        // Five seconds pass with the engine busy and its status unchanged, and the page must not
        // repeat itself.
        EXPECT_EQ(shown.count(), 1) << "nothing more while the job runs";

        // The status and the busy flag both change before time moves on, so the page finds the
        // idle engine together with the job's last word.
        engine.status = c.outcome;
        maintenance.busy = false;
        run(std::chrono::seconds(1));
        ASSERT_EQ(shown.count(), 2);
        EXPECT_EQ(shown.at(1).at(0).toString(), c.shown);
        EXPECT_TRUE(find("nozzle_check")->isEnabled());
        // Lets the work this case has scheduled run out before the next one starts counting.
        run(std::chrono::seconds(5));
    }
}

// The page does not judge the engine's answer: an empty one is shown as well.
TEST_F(MaintenancePageTest, AnEmptyAnswerOfTheEngineIsShownToo) {
    lock.unlock();
    test::processEvents();
    maintenance.runAnswer.clear();
    QSignalSpy shown(snackBars, &widgets::SnackBarHost::shown);
    press("nozzle_check");
    // The action has run whatever the text says. The count is checked before the text, so a page
    // that showed nothing would fail there.
    EXPECT_EQ(maintenance.ran, std::vector<std::string>({"nozzle_check"}));
    ASSERT_EQ(shown.count(), 1);
    EXPECT_EQ(shown.at(0).at(0).toString(), QString());
}

TEST_F(MaintenancePageTest, GateAndActionsPaintInLightAndDarkAtEachWidth) {
    for (const auto brightness : {widgets::Brightness::light, widgets::Brightness::dark}) {
        // The page already exists when the theme changes, so this also tests that its widgets take
        // on new colours while they live.
        widgets::Theme::apply(widgets::Theme::standard(brightness));
        const QString mode = brightness == widgets::Brightness::light ? "light" : "dark";
        for (const int width : {640, 420}) {
            window.resize(width, 640);
            page->resize(window.size());
            // The round before ended unlocked, so the gate has to be closed again to be painted at
            // this width.
            lock.lock();
            test::processEvents();
            test::saveSnapshot(window,
                               QStringLiteral("maintenance-gate-%1-%2").arg(mode).arg(width));
            // Reads the title's palette instead of its pixels, which shows that it follows the
            // current theme without depending on how the text is drawn.
            EXPECT_EQ(find<QLabel>("maintenance-risk-title")->palette().color(QPalette::WindowText),
                      widgets::Theme::current().color(widgets::ColorRole::onSurface));
            // The message wraps within the page instead of running off its edge.
            const QWidget* message = find("maintenance-risk-message");
            // The right edge is converted to window coordinates, so the margins of all the panels
            // around the message are included.
            EXPECT_LE(message->mapTo(&window, QPoint(message->width(), 0)).x(), width);
            lock.unlock();
            test::processEvents();
            test::saveSnapshot(window,
                               QStringLiteral("maintenance-actions-%1-%2").arg(mode).arg(width));
            const QWidget* button = find("head_cleaning");
            // The same measure for the actions: at 420 the button must end at or before 420.
            EXPECT_LE(button->mapTo(&window, QPoint(button->width(), 0)).x(), width);
        }
    }
}

}  // namespace
