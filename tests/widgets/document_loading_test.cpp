// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/document_loading.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>

#include "core/errors.h"
#include "core/task.h"
#include "support/coro_test.h"
#include "support/widget_test.h"
#include "widgets/choice_dialog.h"
#include "widgets/progress_spinner.h"
#include "widgets/theme.h"

using namespace vesk::widgets;
using vesk::core::Completer;

namespace {

// Checks that an operation runs under a spinner dialog that keeps input from its window, and that
// the spinner goes away when the operation ends, by value or by error. Where a test has to hold
// the operation open, the operation awaits the future of a `Completer`, and the spinner must stay
// until the test completes it and runs the event loop. The animation takes its time from the
// fixture's fake scheduler. Two tests open a choice dialog from inside the operation and check
// that it stays on top and usable.
class DocumentLoadingTest : public vesk::test::WindowTest {
protected:
    // The button joins the window before the base class shows it, so it appears along with its
    // parent and needs no `show()` of its own.
    void SetUp() override {
        button.setParent(&window);
        button.setObjectName(QStringLiteral("open-project"));
        button.setGeometry(20, 20, 120, 40);
        WindowTest::SetUp();
    }

    // Counts hidden dialogs as well, so zero means they are deleted and not just out of sight.
    static int loadingDialogs() {
        int count = 0;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            count += qobject_cast<DocumentLoadingDialog*>(top) ? 1 : 0;
        }
        return count;
    }

    // Null when none is visible. With two spinners up it returns whichever comes first in Qt's
    // list, so callers must not depend on which.
    static DocumentLoadingDialog* shownDialog() {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<DocumentLoadingDialog*>(top);
                dialog && dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }

    // A member of the derived fixture is destroyed before the base's `window`. The button thus
    // takes itself off its parent first, and the window does not try to delete it.
    QPushButton button;
};

}  // namespace

TEST_F(DocumentLoadingTest, TheDialogIsUpBeforeTheOperationSoASecondClickLandsOnIt) {
    Completer<QString> engine;
    int clicks = 0;
    DocumentLoadingDialog* shownWhenTheOperationStarted = nullptr;
    std::shared_ptr<vesk::test::Outcome<QString>> outcome;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        ++clicks;
        outcome = vesk::test::start(
            withDocumentLoading(scheduler, &button, [&]() -> QCoro::Task<QString> {
                // Noted as the operation begins and compared afterwards, which shows that the
                // dialog was visible before any of the work started.
                shownWhenTheOperationStarted = shownDialog();
                co_return co_await engine.future();
            }));
    });

    vesk::test::click(&button);
    ASSERT_EQ(clicks, 1);
    DocumentLoadingDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(shownWhenTheOperationStarted, dialog);
    EXPECT_TRUE(DocumentLoading::active());
    // Nothing modal blocks the window: the window system's close request still reaches it.
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
    EXPECT_EQ(dialog->size(), QSize(96, 96));
    auto* spinner = dialog->findChild<ProgressSpinner*>();
    ASSERT_NE(spinner, nullptr);
    // The spinner is centred: (96 − 32) / 2 = 32 on both axes.
    EXPECT_EQ(spinner->geometry(), QRect(32, 32, 32, 32));

    // Goes through the window like a real click and must not reach the button, which would raise
    // `clicks` to 2 and start a second operation.
    vesk::test::click(&button);
    // Keys the window takes meanwhile reach its barrier, not the control that had the focus.
    QTest::keyClick(window.windowHandle(), Qt::Key_Space);
    vesk::test::keyClick(dialog, Qt::Key_Escape);
    // Neither Escape nor a close request may take the spinner away while the operation runs; only
    // its end does.
    dialog->close();
    vesk::test::processEvents();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(outcome->done);

    engine.complete(QStringLiteral(""));
    vesk::test::processEvents();
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(outcome->value, std::optional<QString>(QString()));
    EXPECT_EQ(loadingDialogs(), 0);
    EXPECT_FALSE(DocumentLoading::active());
    EXPECT_EQ(vesk::test::findByName(&window, QStringLiteral("document-loading-barrier")), nullptr);
    // The button answers again: this click takes the count from 1 to 2.
    vesk::test::click(&button);
    EXPECT_EQ(clicks, 2);
}

TEST_F(DocumentLoadingTest, AFailedOperationPassesItsErrorOnAndTakesTheDialogAway) {
    Completer<void> engine;
    const auto outcome =
        vesk::test::start(withDocumentLoading(scheduler, &window, [&]() -> QCoro::Task<void> {
            co_await engine.future();
            // Thrown after a suspension, so the error has to travel through the resumed task and
            // not out of the call that started it.
            throw vesk::core::StateError(QStringLiteral("controller not initialized"));
        }));
    EXPECT_EQ(loadingDialogs(), 1);
    engine.complete();
    vesk::test::processEvents();
    ASSERT_TRUE(outcome->done);
    // The prefix comes from how a `StateError` is turned into text; the operation gave only the
    // part after the colon.
    EXPECT_EQ(outcome->errorText(), QStringLiteral("Bad state: controller not initialized"));
    EXPECT_EQ(loadingDialogs(), 0);
}

TEST_F(DocumentLoadingTest, ADialogTheOperationOpensStacksAboveTheSpinnerAndTakesClicks) {
    const auto outcome =
        vesk::test::start(withDocumentLoading(scheduler, &window, [&]() -> QCoro::Task<int> {
            // Built outside the co_await: GCC 12 mishandles temporaries inside one.
            ChoiceRequest request{QStringLiteral("Unsaved project"),
                                  {},
                                  QStringLiteral("unsaved-dialog"),
                                  DismissPolicy::forced};
            std::vector<Choice<int>> choices{{7, QStringLiteral("Save"),
                                              QStringLiteral("unsaved-save"),
                                              ChoiceEmphasis::filled}};
            auto asked = askChoice<int>(&window, std::move(request), std::move(choices));
            const std::optional<int> choice = co_await std::move(asked);
            // −1 marks a prompt that closed without a choice, so the 7 expected below can only
            // come from the Save button.
            co_return choice.value_or(-1);
        }));
    // The operation has already run as far as its prompt when the start returns, so no events need
    // to run first.
    auto* choice = vesk::test::findInWindows<ChoiceDialog>(QStringLiteral("unsaved-dialog"));
    ASSERT_NE(choice, nullptr);
    // The spinner is not modal, so the prompt is the only modal widget even though both are open.
    EXPECT_EQ(QApplication::activeModalWidget(), choice);
    vesk::test::click(vesk::test::findByName<QPushButton>(choice, QStringLiteral("unsaved-save")));
    vesk::test::processEvents();
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(outcome->value, std::optional<int>(7));
    EXPECT_EQ(loadingDialogs(), 0);
}

TEST_F(DocumentLoadingTest, TheSpinnerTurnsWithTheSchedulerInThePrimaryColour) {
    Completer<void> engine;
    const auto outcome =
        vesk::test::start(withDocumentLoading(scheduler, &window, [&] { return engine.future(); }));
    DocumentLoadingDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    vesk::test::saveSnapshot(*dialog, QStringLiteral("document_loading"));

    const QImage first = vesk::test::grabImage(*dialog);
    // No real time passes; moving the fake clock is what turns the spinner between the two
    // pictures.
    scheduler.advance(vesk::core::Duration(400));
    const QImage later = vesk::test::grabImage(*dialog);
    EXPECT_NE(first, later);
    const QColor primary = Theme::current().color(ColorRole::primary);
    // The bar is low because the ring is thin: of the 32 × 32 = 1024 pixels, 52 in the primary
    // colour are enough.
    EXPECT_GT(vesk::test::colorShare(later, QRect(32, 32, 32, 32), primary), 0.05);
    // Outside the ring the dialog is its plain container colour.
    EXPECT_GT(vesk::test::colorShare(later, QRect(4, 4, 20, 20),
                                     Theme::current().color(ColorRole::surfaceContainerHigh)),
              0.95);
    engine.complete();
    vesk::test::processEvents();
    EXPECT_TRUE(outcome->done);
}

// The window system activates the window under the spinners (a click on its frame, the close
// button): the prompt a close sequence opened keeps the activation and the keys, with and
// without an import's spinner below, and no spinner is raised over it.
TEST_F(DocumentLoadingTest, APromptOverTheSpinnersKeepsTheActivationWhenTheWindowIsActivated) {
    for (const bool importRunning : {false, true}) {
        SCOPED_TRACE(importRunning ? "over an import" : "alone");
        Completer<void> import;
        std::shared_ptr<vesk::test::Outcome<void>> importing;
        if (importRunning) {
            // Started first and left pending, so its spinner is already up when the second
            // operation brings its own spinner and the prompt.
            importing = vesk::test::start(
                withDocumentLoading(scheduler, &window, [&] { return import.future(); }));
        }
        const auto outcome =
            vesk::test::start(withDocumentLoading(scheduler, &window, [&]() -> QCoro::Task<int> {
                ChoiceRequest request{QStringLiteral("Unsaved project"),
                                      {},
                                      QStringLiteral("unsaved-dialog"),
                                      DismissPolicy::dismissible};
                std::vector<Choice<int>> choices{
                    {1, QStringLiteral("Cancel"), QStringLiteral("unsaved-cancel")}};
                auto asked = askChoice<int>(&window, std::move(request), std::move(choices));
                const std::optional<int> choice = co_await std::move(asked);
                co_return choice.value_or(-1);
            }));
        auto* choice = vesk::test::findInWindows<ChoiceDialog>(QStringLiteral("unsaved-dialog"));
        ASSERT_NE(choice, nullptr);
        vesk::test::processEvents();

        // Each activation is a request to the window system, answered on the event loop; the
        // prompt is active once the window system has answered the last one.
        const auto activated = [&](QWidget* top) {
            // The result of the first wait is dropped on purpose: the activation may pass back to
            // the prompt before it is ever seen on `top`. Only the second wait, for the prompt,
            // decides.
            top->activateWindow();
            (void)QTest::qWaitFor(
                [&] { return QGuiApplication::focusWindow() == top->windowHandle(); }, 1000);
            return QTest::qWaitFor([&] { return QApplication::activeWindow() == choice; }, 5000);
        };
        EXPECT_TRUE(activated(&window)) << QApplication::activeWindow();
        ASSERT_NE(shownDialog(), nullptr);
        EXPECT_TRUE(activated(shownDialog())) << QApplication::activeWindow();

        // Sent to whichever window is active, so the prompt closing also shows that it is the one
        // receiving keys.
        QTest::keyClick(QApplication::activeWindow(), Qt::Key_Escape);
        vesk::test::processEvents();
        ASSERT_TRUE(outcome->done);
        // Escape leaves the choice empty and gives −1; the Cancel button would have given 1.
        EXPECT_EQ(outcome->value, std::optional<int>(-1));
        import.complete();
        vesk::test::processEvents();
        EXPECT_EQ(loadingDialogs(), 0);
    }
}

// The spinner is a window of its own: it moves with the window it stands over.
TEST_F(DocumentLoadingTest, TheSpinnerMovesWithItsWindow) {
    Completer<void> engine;
    const auto outcome =
        vesk::test::start(withDocumentLoading(scheduler, &window, [&] { return engine.future(); }));
    DocumentLoadingDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    // Lets the window system settle both positions before the offset is measured.
    vesk::test::processEvents();
    const QPoint offset = dialog->pos() - window.pos();
    window.move(window.pos() + QPoint(150, 80));
    vesk::test::processEvents();
    // An equal offset means that both moved by (150, 80): with the window going from (0, 0) to
    // (150, 80), a dialog at (352, 252) has to end at (502, 332).
    EXPECT_EQ(dialog->pos() - window.pos(), offset);
    engine.complete();
    vesk::test::processEvents();
    EXPECT_TRUE(outcome->done);
}
