// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The prompt around the update check: what a manual and an automatic check show, the offer of
// an update and its page, and one check at a time.
#include "features/updates/update_prompt.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>

#include "core/task.h"
#include "features/updates/logic/update_service.h"
#include "l10n/app_strings.h"
#include "support/coro_test.h"
#include "support/widget_test.h"
#include "widgets/snack_bar_host.h"

namespace vesk::test {
namespace {

using updates::UpdatePrompt;
using updates::UpdateResult;
using updates::UpdateStatus;

// Answers what the test sets, when the test says so.
class ScriptedService : public updates::UpdateService {
public:
    // The endpoint stays default because check() is overridden below and answers from the test
    // without a request.
    explicit ScriptedService(core::Scheduler& scheduler)
        : UpdateService(scheduler, updates::UpdateEndpoint{}) {}

    // Counts the call and hands out the future of `answer`, so the check stays pending until the
    // test completes it. The count goes up before any answer exists, which lets a test see how
    // many checks reached the service while one is still open.
    QCoro::Task<UpdateResult> check() override {
        ++checks;
        return answer.future();
    }

    // Serves one answer. A test that runs several checks assigns a fresh completer before each,
    // since the previous one has already been completed.
    core::Completer<UpdateResult> answer;
    int checks = 0;
};

const UpdateResult kNewer{UpdateStatus::available, "26.10.3",
                          QUrl("https://releases.example.test/download")};

class UpdatePromptTest : public WindowTest {
protected:
    // The base set-up runs first because the snack bar host is installed on its window. The locale
    // is fixed to English since the tests compare whole English sentences.
    void SetUp() override {
        WindowTest::SetUp();
        l10n::AppStrings::setCurrentLocale(l10n::AppLocale(QStringLiteral("en")));
        widgets::SnackBarHost::install(&window, scheduler);
    }

    // Starts the check before completing the answer, then lets events run so the prompt can resume
    // and show what it has to show. The outcome may still be pending on return: a check that
    // opened a dialog ends when the dialog is closed.
    std::shared_ptr<Outcome<void>> run(UpdateResult result, bool automatic) {
        auto outcome = start(prompt.check(&window, automatic));
        service.answer.complete(result);
        processEvents();
        return outcome;
    }
    // Gives an empty string when the dialog is missing, has no message label or is hidden, so a
    // comparison with the expected text fails instead of dereferencing null.
    QString dialogText(const char* dialog) const {
        const auto* open = findInWindows<QDialog>(dialog);
        const auto* message = open ? findByName<QLabel>(open, "dialog-message") : nullptr;
        return message && open->isVisible() ? message->text() : QString();
    }

    // Members are built in this order: the service comes before the prompt that receives it, and
    // the two values the opener lambda uses come before the lambda that reaches them through
    // `this`.
    ScriptedService service{scheduler};
    QList<QUrl> openedUrls;
    // What the opener reports back to the prompt. The address is recorded either way, so a failed
    // attempt still counts as one opening.
    bool openerWorks = true;
    UpdatePrompt prompt{service, [this](const QUrl& url) {
                            openedUrls << url;
                            return openerWorks;
                        }};
};

// Each status is run twice, first as an automatic check and then as a manual one, so the same
// answer is seen to stay silent in one and speak in the other.
TEST_F(UpdatePromptTest, AManualCheckAlwaysReportsAndAnAutomaticOneStaysSilent) {
    struct Case {
        UpdateStatus status;
        const char* text;
    };
    for (const Case& c :
         {Case{UpdateStatus::current, "You are using the latest version."},
          Case{UpdateStatus::unavailable, "No release is available for this edition yet."},
          Case{UpdateStatus::failed, "Could not check for updates. Please try again later."}}) {
        service.answer = {};
        const auto silent = run({c.status, {}, {}}, true);
        EXPECT_TRUE(silent->done) << c.text;
        EXPECT_EQ(findInWindows<QDialog>("update-result-dialog"), nullptr) << c.text;

        service.answer = {};
        const auto manual = run({c.status, {}, {}}, false);
        EXPECT_EQ(dialogText("update-result-dialog"), c.text);
        // A manual check lasts as long as its dialog: it is still pending and checking() is still
        // true here, and both change only after the close button is clicked.
        EXPECT_FALSE(manual->done);
        EXPECT_TRUE(prompt.checking());
        click(findInWindows<QWidget>("update-result-close"));
        processEvents();
        EXPECT_TRUE(manual->done) << c.text;
        EXPECT_FALSE(prompt.checking());
    }
    EXPECT_TRUE(openedUrls.isEmpty());
}

TEST_F(UpdatePromptTest, AnOfferedUpdateOpensItsPageOnlyWhenAskedTo) {
    // `opened` counts calls to the opener and `complaint` says whether a snack bar follows. With a
    // failing opener the page is asked for once and the complaint appears, while choosing later
    // calls the opener zero times.
    struct Case {
        const char* button;
        bool opener;
        int opened;
        bool complaint;
    };
    for (const Case& c : {Case{"update-later", true, 0, false}, Case{"update-open", true, 1, false},
                          Case{"update-open", false, 1, true}}) {
        openedUrls.clear();
        openerWorks = c.opener;
        service.answer = {};
        auto* bar = widgets::SnackBarHost::of(&window);
        // The check is automatic, yet the offer must appear: silence applies to the results
        // without an update.
        const auto outcome = run(kNewer, true);
        EXPECT_EQ(dialogText("update-available-dialog"),
                  "Vesk Studio 26.10.3 is available. Open the update page for this edition?");
        click(findInWindows<QWidget>(c.button));
        processEvents();
        EXPECT_TRUE(outcome->done);
        EXPECT_EQ(openedUrls.size(), c.opened) << c.button;
        // Guards first(), which must not be called on an empty list.
        if (c.opened) {
            EXPECT_EQ(openedUrls.first(), kNewer.url);
        }
        EXPECT_EQ(bar->isShowing(), c.complaint) << c.button << c.opener;
        if (c.complaint) {
            EXPECT_EQ(bar->currentText(), "Could not open the update page. Please try again.");
        }
        scheduler.advance(std::chrono::seconds(5));
        processEvents();
    }
}

TEST_F(UpdatePromptTest, ASecondCheckWhileOneRunsDoesNothing) {
    // The automatic check is started first and owns the run. The manual one finishes without
    // waiting for the answer and without calling the service, so the count stays at 1.
    auto automatic = start(prompt.check(&window, true));
    auto manual = start(prompt.check(&window, false));
    processEvents();
    EXPECT_TRUE(manual->done);
    EXPECT_EQ(service.checks, 1);
    // This status would open a result dialog in a manual check. Its absence below shows that the
    // second call did not turn the running automatic check into a manual one.
    service.answer.complete({UpdateStatus::current, {}, {}});
    processEvents();
    EXPECT_TRUE(automatic->done);
    EXPECT_EQ(findInWindows<QDialog>("update-result-dialog"), nullptr);
    EXPECT_FALSE(prompt.checking());
}

TEST_F(UpdatePromptTest, AScreenGoneBeforeTheAnswerShowsNothing) {
    // The screen is deleted between the start and the answer. The check is manual and the answer
    // is a newer version, so a dialog would be due if the screen were still there, and checking()
    // must be false again afterwards.
    auto* screen = new QWidget(&window);
    auto outcome = start(prompt.check(screen, false));
    delete screen;
    service.answer.complete(kNewer);
    processEvents();
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(findInWindows<QDialog>("update-available-dialog"), nullptr);
    EXPECT_FALSE(prompt.checking());
}

}  // namespace
}  // namespace vesk::test
