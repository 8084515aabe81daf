// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/choice_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "support/coro_test.h"
#include "support/widget_test.h"
#include "widgets/theme.h"

using namespace vesk::widgets;
using vesk::test::findInWindows;

namespace {

// Drives the awaitable choice dialog with clicks, keys, close requests and the loss of its window,
// and checks what the waiting task gets back. A test starts `askChoice` as a task, finds the
// dialog by object name, acts on it, runs the event loop and then reads the outcome. That outcome
// has two layers: `done` says the task has ended, and the value it returned is itself an optional,
// empty when the dialog went away without a choice. Dialogs still open after their checks are
// dismissed, so that a later search by the same name cannot find them.
enum class Answer { cancel, discard, save };

// The list order is the order of the buttons from left to right. Cancel is an ordinary value here:
// clicking it yields `Answer::cancel`, while a dismissed dialog yields an empty optional. Only
// Save carries an emphasis, which also makes it the default button.
std::vector<Choice<Answer>> unsavedChoices() {
    return {
        {Answer::cancel, QStringLiteral("Cancel"), QStringLiteral("unsaved-cancel")},
        {Answer::discard, QStringLiteral("Discard"), QStringLiteral("unsaved-discard")},
        {Answer::save, QStringLiteral("Save"), QStringLiteral("unsaved-save"),
         ChoiceEmphasis::filled},
    };
}

class ChoiceDialogTest : public vesk::test::WindowTest {
protected:
    // Returns while the question is still open: the task has run as far as showing the dialog, so
    // `openDialog` finds it straight away. The caller keeps the returned outcome and watches it
    // for the answer.
    auto ask(DismissPolicy policy) {
        return vesk::test::start(
            askChoice<Answer>(&window,
                              {QStringLiteral("Unsaved project"),
                               QStringLiteral("The current project has unsaved changes."),
                               QStringLiteral("unsaved-dialog"), policy},
                              unsavedChoices()));
    }

    // The search falls back to a hidden dialog of this name, so null means that the dialog is
    // gone, not merely hidden.
    ChoiceDialog* openDialog() {
        return findInWindows<ChoiceDialog>(QStringLiteral("unsaved-dialog"));
    }
};

}  // namespace

TEST_F(ChoiceDialogTest, TheChosenValueComesBackThroughTheAwaitedTask) {
    const std::pair<const char*, Answer> cases[] = {
        {"unsaved-cancel", Answer::cancel},
        {"unsaved-discard", Answer::discard},
        {"unsaved-save", Answer::save},
    };
    for (const auto& [button, expected] : cases) {
        // A forced dialog refuses to be closed unanswered, but its own buttons must work just the
        // same.
        for (const DismissPolicy policy : {DismissPolicy::dismissible, DismissPolicy::forced}) {
            const auto outcome = ask(policy);
            ChoiceDialog* dialog = openDialog();
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_TRUE(dialog->isModal());
            EXPECT_FALSE(outcome->done);

            vesk::test::click(
                vesk::test::findByName<QPushButton>(dialog, QString::fromLatin1(button)));
            // The waiting task finishes and the dialog is deleted by way of the event loop, so
            // neither can be checked before this.
            vesk::test::processEvents();
            ASSERT_TRUE(outcome->done) << button;
            ASSERT_TRUE(outcome->value.has_value());
            // The outer optional was checked above; this compares the inner one, so an empty
            // answer fails here too.
            EXPECT_EQ(*outcome->value, std::optional<Answer>(expected)) << button;
            EXPECT_EQ(openDialog(), nullptr) << "the dialog is deleted once answered";
        }
    }
}

TEST_F(ChoiceDialogTest, OnlyAForcedDialogHoldsOutAgainstEscapeAndCloseRequests) {
    for (const DismissPolicy policy : {DismissPolicy::dismissible, DismissPolicy::forced}) {
        for (const bool byEscape : {true, false}) {
            const auto outcome = ask(policy);
            // A guarded pointer, because a dialog that gives way is deleted while the events run;
            // it then reads as null instead of dangling.
            QPointer<ChoiceDialog> dialog = openDialog();
            ASSERT_NE(dialog, nullptr);
            if (byEscape) {
                vesk::test::keyClick(dialog, Qt::Key_Escape);
            } else {
                dialog->close();
            }
            vesk::test::processEvents();
            if (policy == DismissPolicy::forced) {
                ASSERT_TRUE(dialog);
                EXPECT_TRUE(dialog->isVisible());
                EXPECT_FALSE(outcome->done);
                // Code can still end a forced dialog. Doing so here brings all four rounds to the
                // same final checks.
                dialog->dismiss();
                vesk::test::processEvents();
            }
            ASSERT_TRUE(outcome->done);
            ASSERT_TRUE(outcome->value.has_value());
            // Ending without a choice gives an empty optional, not `Answer::cancel`, although the
            // dialog has a Cancel button.
            EXPECT_FALSE(outcome->value->has_value());
        }
    }
}

// Enter takes the choice the focus ring is on, as Space does; with no ring showing it takes the
// filled one. A ring on Cancel must never let Enter press the emphasised (often destructive)
// choice.
TEST_F(ChoiceDialogTest, EnterTakesTheChoiceTheFocusRingIsOnElseTheFilledOne) {
    // A null name stands for the round in which no Tab is pressed and Enter falls to the filled
    // choice.
    const std::pair<const char*, Answer> cases[] = {
        {nullptr, Answer::save},
        {"unsaved-cancel", Answer::cancel},
        {"unsaved-discard", Answer::discard},
        {"unsaved-save", Answer::save},
    };
    QApplication::setActiveWindow(&window);
    for (const auto& [ringed, expected] : cases) {
        const auto outcome = ask(DismissPolicy::dismissible);
        ChoiceDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        // The dialog must be the active window, or its buttons could not take the focus and show a
        // ring.
        QApplication::setActiveWindow(dialog);
        vesk::test::processEvents();
        // Four Tabs are enough to go round three buttons even if the first one only brings the
        // focus in. The limit keeps a broken tab order from looping for ever; the assertions after
        // the loop then fail instead.
        if (ringed) {
            // Tab on until the ring reaches the wanted button.
            for (int tabs = 0; tabs < 4 && (!dialog->focusWidget() ||
                                            dialog->focusWidget()->objectName() != ringed);
                 ++tabs) {
                QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog,
                                Qt::Key_Tab);
            }
            ASSERT_NE(dialog->focusWidget(), nullptr);
            ASSERT_EQ(dialog->focusWidget()->objectName(), QString::fromLatin1(ringed));
        }
        // With nothing focused the key goes to the dialog itself, which is where the default
        // button comes into play.
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
        vesk::test::processEvents();
        // A `std::string` must not be built from a null pointer, so the round without a name gets
        // a text of its own.
        const std::string where = ringed ? ringed : "no ring";
        ASSERT_TRUE(outcome->done) << where;
        ASSERT_TRUE(outcome->value.has_value());
        EXPECT_EQ(*outcome->value, std::optional<Answer>(expected)) << where;
    }
}

// A destructive choice is drawn filled but is no default: Enter alone takes nothing, and with
// the ring on it Enter takes it as a click would.
TEST_F(ChoiceDialogTest, EnterAloneNeverTakesADestructiveChoice) {
    QApplication::setActiveWindow(&window);
    for (const bool ringed : {false, true}) {
        // The message is empty and the policy is left at its default; only the emphasis of the
        // second choice matters here.
        const auto outcome = vesk::test::start(askChoice<bool>(
            &window, {QStringLiteral("Delete"), {}, QStringLiteral("delete-dialog")},
            {{false, QStringLiteral("Cancel"), QStringLiteral("delete-cancel")},
             {true, QStringLiteral("Delete file"), QStringLiteral("delete-confirm"),
              ChoiceEmphasis::destructive}}));
        auto* dialog = findInWindows<ChoiceDialog>(QStringLiteral("delete-dialog"));
        ASSERT_NE(dialog, nullptr);
        QApplication::setActiveWindow(dialog);
        auto* confirm =
            vesk::test::findByName<QPushButton>(dialog, QStringLiteral("delete-confirm"));
        // The default button is the one a dialog presses on Enter when no button has the focus, so
        // this flag is what keeps a stray Enter from deleting.
        EXPECT_FALSE(confirm->isDefault());
        if (ringed) {
            // The reason tells the button that the focus came from the keyboard, as if the
            // operator had tabbed to it.
            confirm->setFocus(Qt::TabFocusReason);
        }
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Return);
        vesk::test::processEvents();
        // One check covers both rounds: without the ring the task must still be waiting, with it
        // the task must have ended.
        EXPECT_EQ(outcome->done, ringed);
        if (ringed) {
            ASSERT_TRUE(outcome->value.has_value());
            EXPECT_EQ(*outcome->value, std::optional<bool>(true));
        } else {
            dialog->dismiss();
            vesk::test::processEvents();
        }
    }
}

// A click beside such a dialog is its Cancel; until then the window under it takes no input,
// and afterwards its focus is where it was.
TEST_F(ChoiceDialogTest, AClickBesideADialogThatAllowsItAnswersNone) {
    auto* field = new QLineEdit(&window);
    field->setGeometry(20, 20, 200, 30);
    auto* button = new QPushButton(QStringLiteral("Behind"), &window);
    button->setGeometry(20, 80, 200, 40);
    field->show();
    button->show();
    QApplication::setActiveWindow(&window);
    // Gives the window a focus to lose; the end of the outside click must hand it back to this
    // field.
    field->setFocus();
    QSignalSpy pressed(button, &QPushButton::clicked);

    const auto outcome = ask(DismissPolicy::outsideClick);
    ASSERT_NE(openDialog(), nullptr);
    // Keys meant for the window do not get through.
    QTest::keyClicks(window.focusWidget(), QStringLiteral("x"));
    EXPECT_EQ(field->text(), QString());
    EXPECT_FALSE(outcome->done);

    // The click is sent to the middle of the button, about (120, 100) in the 800 × 600 window. The
    // test relies on that point lying beside the dialog, so keep the two apart when changing
    // sizes.
    vesk::test::click(button);
    vesk::test::processEvents();
    EXPECT_EQ(pressed.count(), 0) << "the click closes the dialog, it presses nothing";
    ASSERT_TRUE(outcome->done);
    ASSERT_TRUE(outcome->value.has_value());
    EXPECT_FALSE(outcome->value->has_value());
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_EQ(window.focusWidget(), field);
    vesk::test::click(button);
    EXPECT_EQ(pressed.count(), 1) << "the window is free again";

    // The other kinds hold out against the same click.
    for (const DismissPolicy policy : {DismissPolicy::dismissible, DismissPolicy::forced}) {
        // `dismissible` gives way to Escape and close requests but not to a click outside;
        // `forced` gives way to none of them.
        const auto held = ask(policy);
        QPointer<ChoiceDialog> dialog = openDialog();
        vesk::test::click(button);
        vesk::test::processEvents();
        EXPECT_FALSE(held->done);
        ASSERT_TRUE(dialog);
        dialog->dismiss();
        vesk::test::processEvents();
    }
    // Still the one click from the free window: the clicks made while these dialogs were held did
    // not reach the button either.
    EXPECT_EQ(pressed.count(), 1);
}

TEST_F(ChoiceDialogTest, AWindowClosedUnderTheDialogEndsTheWaitWithoutAChoice) {
    // On the heap rather than the fixture's window, because the test deletes it while the dialog
    // is open.
    auto* parent = new QWidget;
    parent->show();
    const auto outcome = vesk::test::start(
        askChoice<int>(parent,
                       {QStringLiteral("Recovery available"),
                        {},
                        QStringLiteral("recovery-dialog"),
                        DismissPolicy::forced},
                       {{1, QStringLiteral("Restore"), QStringLiteral("recovery-restore")}}));
    ASSERT_NE(findInWindows<ChoiceDialog>(QStringLiteral("recovery-dialog")), nullptr);
    // Even a forced dialog cannot outlive its window. The task must then finish with an empty
    // answer, or its caller would wait for a button that no longer exists.
    delete parent;
    vesk::test::processEvents();
    ASSERT_TRUE(outcome->done);
    ASSERT_TRUE(outcome->value.has_value());
    EXPECT_FALSE(outcome->value->has_value());
}

TEST_F(ChoiceDialogTest, LaysOutTitleMessageAndChoicesInTheThemeColours) {
    const auto outcome = ask(DismissPolicy::forced);
    ChoiceDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Taken before the checks, so the picture is there even when one of them stops the test.
    vesk::test::saveSnapshot(*dialog, QStringLiteral("choice_dialog"));

    auto* title = vesk::test::findByName<QLabel>(dialog, QStringLiteral("dialog-title"));
    auto* message = vesk::test::findByName<QLabel>(dialog, QStringLiteral("dialog-message"));
    ASSERT_NE(title, nullptr);
    ASSERT_NE(message, nullptr);
    auto* cancel = vesk::test::findByName<QPushButton>(dialog, QStringLiteral("unsaved-cancel"));
    auto* discard = vesk::test::findByName<QPushButton>(dialog, QStringLiteral("unsaved-discard"));
    auto* save = vesk::test::findByName<QPushButton>(dialog, QStringLiteral("unsaved-save"));
    ASSERT_TRUE(cancel && discard && save);

    // Title above message above the buttons, which sit in one row at the right, in order.
    EXPECT_LT(title->geometry().bottom(), message->geometry().top());
    EXPECT_LT(message->geometry().bottom(), save->geometry().top());
    EXPECT_EQ(cancel->y(), save->y());
    EXPECT_LT(cancel->geometry().right(), discard->x());
    EXPECT_LT(discard->geometry().right(), save->x());
    // `QRect::right()` is left + width − 1, hence the extra 1 beside the margin of 24. In a dialog
    // 400 wide the button's last column is 375, give or take one.
    EXPECT_NEAR(save->geometry().right(), dialog->width() - 1 - 24, 1);
    EXPECT_TRUE(save->isDefault());
    EXPECT_FALSE(discard->isDefault());
    // Nothing is cut off: the message wraps inside the dialog.
    EXPECT_LE(message->geometry().right(), dialog->width() - 24);
    // `heightForWidth` is the height the wrapped text needs at the label's actual width; a lower
    // label would cut off its last line.
    EXPECT_GE(message->height(), message->heightForWidth(message->width()));

    const QImage image = vesk::test::grabImage(*dialog);
    const Theme& theme = Theme::current();
    // The square covers pixels 2 to 21 both ways, inside the 24 pixel margin, so no text or button
    // can fall into it.
    EXPECT_GT(vesk::test::colorShare(image, QRect(2, 2, 20, 20),
                                     theme.color(ColorRole::surfaceContainerHigh)),
              0.95);
    // The filled choice is a pill of the primary colour; a text choice has no container.
    const QRect saveBox = save->geometry();
    // 20 pixels in from the left clears the pill's rounded end, and 2 down stays above the label's
    // letters.
    EXPECT_GT(vesk::test::colorShare(image, QRect(saveBox.left() + 20, saveBox.top() + 2, 4, 4),
                                     theme.color(ColorRole::primary)),
              0.9);
    EXPECT_GT(vesk::test::colorShare(image, QRect(cancel->x() + 2, cancel->y() + 2, 4, 4),
                                     theme.color(ColorRole::surfaceContainerHigh)),
              0.9);
    dialog->dismiss();
    vesk::test::processEvents();
}
