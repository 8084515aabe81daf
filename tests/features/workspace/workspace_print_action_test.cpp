// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The print action and the rules around the print button, without a window: where a print goes
// for each target, the copies the field commits, the names offered and reported.
#include "features/workspace/logic/workspace_print_action.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

#include "core/paths.h"
#include "l10n/app_strings.h"
#include "l10n/qstring_printer.h"
#include "support/coro_test.h"

using namespace vesk;
using namespace vesk::workspace;

namespace {

// Shared by the message and tooltip tests below. Those compare against literal English such as
// "Print job sent", so the locale is fixed here instead of being taken from whatever language the
// process runs in.
const l10n::AppStrings kEnglish = l10n::AppStrings::fromLocale(l10n::AppLocale("en"));

// Digits are clamped to 1 through 999, and leading zeros do not count. Text that is not a plain
// number falls back to the current count, which passes through the same clamp: "" keeps 5 as 5 but
// turns 0 into 1. Nothing is rejected, so a commit yields a printable count whatever was typed.
TEST(WorkspaceCopies, TheFieldCommitsACountWithinTheRange) {
    struct Case {
        QString text;
        int current;
        int committed;
    };
    for (const Case& c : std::vector<Case>{
             {"0", 4, 1},
             {"1500", 4, 999},
             {"007", 4, 7},
             {"999", 4, 999},
             {"1", 4, 1},
             {"", 5, 5},                           // nothing typed: the current count
             {"", 0, 1},                           // a current count off the range is clamped too
             {"99999999999999999999999", 4, 999},  // past any integer
             {"0000000000000000000000012", 4, 12},
             {"1e3", 4, 4},  // not digits: the current count
             {"-3", 4, 4},
         }) {
        EXPECT_EQ(committedCopies(c.text, c.current), c.committed) << c.text.toStdString();
    }
}

TEST(WorkspacePrintNames, SuggestedAndReportedNames) {
    struct Suggestion {
        QString suggested;
        QString offered;
    };
    // One trailing ".prn" in any letter case is taken off, so "job.PRN" is offered as "job". The
    // suffix stays when nothing would be left of the name, as with ".prn", and when it is not at
    // the end, as in "job.prn.txt".
    for (const Suggestion& c : std::vector<Suggestion>{{"job.PRN", "job"},
                                                       {"job.prn", "job"},
                                                       {"a.Prn", "a"},
                                                       {".prn", ".prn"},
                                                       {"", ""},
                                                       {"job.prn.txt", "job.prn.txt"},
                                                       {"job", "job"}}) {
        EXPECT_EQ(prnSaveDialogName(c.suggested), c.offered) << c.suggested.toStdString();
    }

    struct Path {
        QString path;
        QString name;
    };
    // Both slash kinds separate folders on every platform and the last one of either kind counts,
    // so "mixed/dir\z.prn" gives "z.prn". A path that ends in a separator has an empty file name.
    for (const Path& c : std::vector<Path>{{"/tmp/out/final.prn", "final.prn"},
                                           {"C:\\out\\a b.prn", "a b.prn"},
                                           {"mixed/dir\\z.prn", "z.prn"},
                                           {"plain.prn", "plain.prn"},
                                           {"/tmp/out/", ""}}) {
        EXPECT_EQ(core::fileNameOfPath(c.path), c.name) << c.path.toStdString();
    }

    // An empty error text means the print succeeded. The file name is added after a colon when
    // there is one; an empty name, as a path ending in a separator gives, leaves the bare sentence
    // without a dangling colon.
    EXPECT_EQ(printResultMessage(kEnglish, "", "final.prn"), "Print job sent: final.prn");
    EXPECT_EQ(printResultMessage(kEnglish, "", ""), "Print job sent");
    // Refusals and failures read as the engine or the state wrote them, untranslated...
    EXPECT_EQ(printResultMessage(kEnglish, "error: print worker is not ready", "final.prn"),
              "error: print worker is not ready");
    // ...but for settings the engine would not take, which name its reason.
    EXPECT_EQ(printResultMessage(l10n::AppStrings::fromLocale(l10n::AppLocale("de")),
                                 "error: print settings could not be applied: whiteChokeMM must "
                                 "be from 0 to 2",
                                 "final.prn"),
              "Die Druckeinstellungen konnten nicht übernommen werden: whiteChokeMM must be from 0 "
              "to 2");
}

TEST(WorkspacePrintTarget, TheSettingsQueueStandsInWithoutADockTarget) {
    // One reserved queue id stands for printing to a file. Any other text becomes a queue target
    // as it is, and that includes the empty id: it is neither refused here nor turned into an
    // unbound target.
    EXPECT_EQ(outputTargetFromPrinterQueue("__rip_print_to_file__"),
              WorkspaceOutputTarget(FileOutputTarget{}));
    EXPECT_EQ(outputTargetFromPrinterQueue("cups://film"),
              WorkspaceOutputTarget(QueueOutputTarget{"cups://film"}));
    EXPECT_EQ(outputTargetFromPrinterQueue(""), WorkspaceOutputTarget(QueueOutputTarget{""}));
}

// Each callback records that it ran; the save dialog answers `picked`, a start `started` and
// the job's end `ending`.
struct ActionRecorder {
    // An empty optional is a cancelled dialog. An empty string is a dialog that was accepted
    // without a path, and the action treats both alike.
    std::optional<QString> picked;
    // Entries carry their arguments and stand in call order, so comparing the whole vector also
    // proves which callbacks did not run.
    std::vector<QString> calls;
    // The start's answer: empty text means the engine took the job, any other text is the refusal
    // the action hands back.
    QString started = QStringLiteral("refused");
    // The job's end: empty text for a job that went through, an error text for one that failed,
    // and no value when its end is unknown.
    std::optional<QString> ending;

    // The callbacks hold a pointer to this recorder, so it has to outlive the action and any task
    // still running from it. The tests therefore declare the recorder first and keep the action in
    // a local variable while the task is driven. The arguments come in the order dialog, save to
    // file, print through the engine, wait for the job.
    WorkspacePrintAction action() {
        return WorkspacePrintAction(
            [this](QString title, QString name) -> QCoro::Task<std::optional<QString>> {
                calls.push_back("pick " + title + " | " + name);
                co_return picked;
            },
            [this](QString path) -> QCoro::Task<QString> {
                calls.push_back("save " + path);
                co_return started;
            },
            [this] {
                calls.push_back("print");
                return started;
            },
            [this]() -> QCoro::Task<std::optional<QString>> {
                calls.push_back("job");
                co_return ending;
            });
    }
};

TEST(WorkspacePrintAction, FileTargetsAskForAPathEveryOtherTargetPrintsThroughTheEngine) {
    struct Case {
        const char* label;
        WorkspaceOutputTarget target;
        std::optional<QString> picked;
        std::optional<QString> result;
        std::vector<QString> calls;
    };
    // Each start here answers "refused", so the wait for the job stays out of the picture and the
    // rows show the routing alone. The targets that need no dialog still get the path "/unused":
    // had the dialog been opened for them, a "pick" entry would appear in the calls.
    const std::vector<Case> cases{
        {"file",
         FileOutputTarget{},
         "/tmp/out/final.prn",
         "refused",
         {"pick Save As | job", "save /tmp/out/final.prn"}},
        {"file, dialog cancelled",
         FileOutputTarget{},
         std::nullopt,
         std::nullopt,
         {"pick Save As | job"}},
        {"file, empty path", FileOutputTarget{}, "", std::nullopt, {"pick Save As | job"}},
        {"queue", QueueOutputTarget{"cups://film"}, "/unused", "refused", {"print"}},
        {"tcp", TcpOutputTarget{"127.0.0.1", 9100}, "/unused", "refused", {"print"}},
        {"unbound", UnboundOutputTarget{""}, "/unused", "refused", {"print"}},
    };
    for (const Case& c : cases) {
        test::FakeScheduler scheduler;
        ActionRecorder recorder{c.picked, {}, QStringLiteral("refused"), std::nullopt};
        const WorkspacePrintAction action = recorder.action();
        // The suggested name goes in as "job.PRN", while the dialog is expected to be offered
        // "job": the action strips the suffix by the same rule as prnSaveDialogName.
        const auto outcome = test::drive(scheduler, action.execute("job.PRN", "Save As", c.target));
        // The value is read only after the task is known to have finished, since an unfinished one
        // has none to dereference.
        ASSERT_TRUE(outcome->done) << c.label;
        ASSERT_FALSE(outcome->error) << c.label << ": " << outcome->errorText().toStdString();
        EXPECT_EQ(*outcome->value, c.result) << c.label;
        EXPECT_EQ(recorder.calls, c.calls) << c.label;
    }
}

// A start the engine took is answered by how its job ended; a refused one never waits for it.
TEST(WorkspacePrintAction, ATakenStartEndsInWhatItsJobDid) {
    const QString offline = QStringLiteral("error: Printer is offline or unavailable.");
    struct Case {
        const char* label;
        WorkspaceOutputTarget target;
        QString started;
        std::optional<QString> ending;
        std::optional<QString> result;
        std::vector<QString> calls;
    };
    // After an empty start the result is the job's ending unchanged: empty text, an error or no
    // value. No value is thus the answer both for an unknown end and for a cancelled dialog. The
    // refused row sets its ending to "", so a result taken from the job by mistake would differ
    // from the expected refusal text.
    const std::vector<Case> cases{
        {"tcp, sent", TcpOutputTarget{"127.0.0.1", 9100}, "", "", "", {"print", "job"}},
        {"tcp, unreachable",
         TcpOutputTarget{"127.0.0.1", 9100},
         "",
         offline,
         offline,
         {"print", "job"}},
        {"queue, end unknown",
         QueueOutputTarget{"cups://film"},
         "",
         std::nullopt,
         std::nullopt,
         {"print", "job"}},
        {"file, write failed",
         FileOutputTarget{},
         "",
         "error: disk full",
         "error: disk full",
         {"pick Save As | job", "save /tmp/a.prn", "job"}},
        {"refused", TcpOutputTarget{"127.0.0.1", 9100}, offline, "", offline, {"print"}},
    };
    for (const Case& c : cases) {
        test::FakeScheduler scheduler;
        ActionRecorder recorder{"/tmp/a.prn", {}, c.started, c.ending};
        const WorkspacePrintAction action = recorder.action();
        const auto outcome = test::drive(scheduler, action.execute("job.PRN", "Save As", c.target));
        ASSERT_TRUE(outcome->done) << c.label;
        EXPECT_EQ(*outcome->value, c.result) << c.label;
        EXPECT_EQ(recorder.calls, c.calls) << c.label;
    }
}

TEST(WorkspacePrintButton, EnabledOnlyWhenEverythingIsReadyAndTheTooltipSaysWhy) {
    // The explanations are filled in although every flag is good. The "ready" row thereby proves
    // that a text alone neither disables the button nor reaches the tooltip; it takes the matching
    // flag as well.
    const PrintButtonState ready{.initialized = true,
                                 .runtimeReady = true,
                                 .compatible = true,
                                 .runtimeReadinessError = "Loading driver catalog",
                                 .presetRemapReason = "Ink gone",
                                 .compatibilityError = "Resolution not offered"};
    // Changes a copy, so each row differs from the ready state by its own edits and no row affects
    // the next.
    const auto with = [&](auto change) {
        PrintButtonState state = ready;
        change(state);
        return state;
    };
    struct Case {
        const char* label;
        PrintButtonState state;
        bool enabled;
        QString tooltip;
    };
    const std::vector<Case> cases{
        {"ready", ready, true, "Print"},
        {"busy: off, but nothing to explain", with([](auto& s) { s.busy = true; }), false, "Print"},
        {"no controller", with([](auto& s) { s.initialized = false; }), false,
         "Loading driver catalog"},
        {"runtime not ready", with([](auto& s) { s.runtimeReady = false; }), false,
         "Loading driver catalog"},
        {"runtime not ready, no text: the later rules", with([](auto& s) {
             // The runtime rule comes first but steps aside when it has no text. With the text
             // cleared and a queue also to be rebound, the tooltip falls through to the queue's
             // explanation, while the button stays off because of either flag.
             s.runtimeReady = false;
             s.runtimeReadinessError.clear();
             s.queueRequired = true;
         }),
         false, kEnglish.queueBindingRequired()},
        {"queue to rebind", with([](auto& s) { s.queueRequired = true; }), false,
         kEnglish.queueBindingRequired()},
        {"preset remap", with([](auto& s) { s.presetRemapRequired = true; }), false, "Ink gone"},
        {"preset remap without a reason", with([](auto& s) {
             // A remap without a reason still blocks printing. The tooltip then falls back to the
             // plain "Print" and does not come up empty.
             s.presetRemapRequired = true;
             s.presetRemapReason.clear();
         }),
         false, "Print"},
        {"incompatible", with([](auto& s) { s.compatible = false; }), false,
         "Resolution not offered"},
        {"incompatible without a text", with([](auto& s) {
             s.compatible = false;
             s.compatibilityError.clear();
         }),
         false, "Print"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.state.enabled(), c.enabled) << c.label;
        EXPECT_EQ(c.state.tooltip(kEnglish), c.tooltip) << c.label;
    }

    // The engine's incompatibility reads in the operator's language, as the panel shows it.
    const PrintButtonState driverMissing = with([](auto& s) {
        s.compatible = false;
        s.compatibilityError = "Incompatible preset: driver = vesk-a3";
    });
    for (const char* locale : {"en", "de", "ja"}) {
        const l10n::AppStrings texts = l10n::AppStrings::fromLocale(l10n::AppLocale(locale));
        // The expected text comes from nativeStatus itself, so this comparison would also hold if
        // that call returned its input untouched. The check for the engine's own wording below
        // rules that out, for English too.
        EXPECT_EQ(driverMissing.tooltip(texts),
                  texts.nativeStatus(driverMissing.compatibilityError))
            << locale;
        EXPECT_FALSE(driverMissing.tooltip(texts).startsWith("Incompatible preset")) << locale;
    }
}

}  // namespace
