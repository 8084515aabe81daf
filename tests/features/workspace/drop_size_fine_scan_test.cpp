// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The drop-size fine scan's arithmetic, the choices the dialog starts from, and the tool's flow
// from the engine's options to the page import, with every step given by the test.
#include "features/workspace/logic/drop_size_fine_scan.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "core/errors.h"
#include "l10n/app_strings.h"
#include "support/coro_test.h"

using namespace vesk;
using records::DropSizeFineScanExportRequest;
using records::NativeDropSizeFineScanOptions;
using workspace::DropSizeFineScanChoice;
using workspace::FineScanCompare;

namespace {

// Checks the tool in three layers that need no window: the arithmetic on drop sizes, the choice
// object that turns engine options into a request, and the coroutine that joins reading, choosing,
// exporting and importing. The first two are tables of inputs and expected results. The flow is
// run through FlowRun, whose fields set what each step answers before run() and hold what each
// step received after it. Together they fix how far the flow may go after a refusal, a cancel, an
// exception or a closed screen, and which single message, if any, results.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The defaults allow everything: three channels, both counterparts and "2 vs 3". Both flags are
// always set here, so a case that needs one off clears it afterwards.
NativeDropSizeFineScanOptions optionsOf(double d1, double d2, double d3, int mask = 3,
                                        int sizeCode = 2, QStringList channels = {"K", "C", "M"}) {
    NativeDropSizeFineScanOptions options;
    options.channels = std::move(channels);
    options.dropSize1 = d1;
    options.dropSize2 = d2;
    options.dropSize3 = d3;
    options.dropModeCode = sizeCode;
    options.available = true;
    options.counterpartSelectable = true;
    options.counterpartMask = mask;
    return options;
}

TEST(FineScanArithmetic, CrossoverGradientCentreAndTheirTexts) {
    struct Case {
        NativeDropSizeFineScanOptions options;
        int compare;
        double density;
        const char* crossover;
        const char* center;
    };
    // Code 2 divides drop size 2 by 3 (9 / 18 = 0.50), code 1 divides 1 by 3 (4.5 / 18 = 0.25),
    // and code 0 divides 1 by 2 (4.5 / 9 = 0.50). The centre is the crossover times the density
    // percentage, so 0.50 at 60 gives 0.30.
    const Case cases[] = {
        {optionsOf(4.5, 9, 18), 2, 60, "0.50", "0.30"},
        {optionsOf(4.5, 9, 18), 1, 100, "0.25", "0.25"},
        {optionsOf(4.5, 9, 18), 0, 100, "0.50", "0.50"},
        // Codes beyond the three compare drop size 1 with 3.
        {optionsOf(4.5, 9, 18), 7, 100, "0.25", "0.25"},
        // A missing drop size 3 divides by 1; a divisor of 0 or NaN gives drop size 1.
        {optionsOf(0.4, 9, kNaN), 1, 100, "0.40", "0.40"},
        {optionsOf(0.4, 9, kNaN), 2, 100, "9.00", "1.00"},
        {optionsOf(0.4, 0, 18), 0, 50, "0.40", "0.20"},
        {optionsOf(0.4, kNaN, 18), 0, 50, "0.40", "0.20"},
        {optionsOf(4.5, 9, 0), 1, 100, "4.50", "1.00"},
        // A centre at or below 0 is kept just above it.
        {optionsOf(-4.5, 9, 18), 0, 100, "-0.50", "0.00"},
        {optionsOf(kNaN, 9, 18), 0, 100, "\u2014", "\u2014"},
    };
    for (const Case& c : cases) {
        const double crossover = workspace::fineScanCrossover(c.compare, c.options);
        // The centre is capped at 1: a crossover of 9.00 at full density still gives 1.00. The
        // crossover itself is not limited and may be above 1 or negative.
        const double center = workspace::fineScanGradientCenter(c.density, crossover);
        EXPECT_EQ(workspace::formatFineScanDropSize(crossover), c.crossover)
            << c.options.dropSize1 << " " << c.options.dropSize2 << " " << c.options.dropSize3
            << " code " << c.compare;
        EXPECT_EQ(workspace::formatFineScanDropSize(center), c.center)
            << c.options.dropSize1 << " code " << c.compare << " at " << c.density;
        // The text "0.00" cannot tell zero from a value just above it, so the number is checked as
        // well. NaN is let through and shows as a dash.
        EXPECT_TRUE(std::isnan(center) || center > 0) << center;
    }
}

TEST(FineScanChoice, StartsFromTheOptionsAndAsksForWhatIsChosen) {
    struct Case {
        NativeDropSizeFineScanOptions options;
        const char* channel;
        int counterpartN;
        bool twoVsThree;
        bool bothComparisons;
        QList<int> counterparts;
        bool counterpartEnabled;
        bool available;
    };
    // Without C among the channels the choice starts on the first one, K. Clearing the flag locks
    // the N menu, but it still lists both values.
    NativeDropSizeFineScanOptions fixedN = optionsOf(3.5, 7, 14, 3, 2, {"K", "M"});
    fixedN.counterpartSelectable = false;
    // Only drop size 1 is known and the engine itself says the scan is not available.
    NativeDropSizeFineScanOptions refused = optionsOf(3.5, kNaN, kNaN, 0, 0);
    refused.available = false;
    const Case cases[] = {
        {optionsOf(3.5, 7, 14), "C", 2, true, true, {2, 3}, true, true},
        {fixedN, "K", 2, true, true, {2, 3}, false, true},
        // No counterpart and no "2 vs 3": "1 vs N" is all there is, without an N menu.
        {optionsOf(3.5, 7, kNaN, 0, 1), "C", 2, false, false, {}, false, true},
        // Only N = 3: chosen from the start, the menu lists it alone and cannot be changed.
        {optionsOf(3.5, kNaN, 14, 2, 1), "C", 3, false, false, {3}, false, true},
        // Size code 1 rules out "2 vs 3" even with both sizes.
        {optionsOf(3.5, 7, 14, 3, 1), "C", 2, false, false, {2, 3}, true, true},
        {optionsOf(3.5, 7, 14, 3, 2, {}), "C", 2, true, true, {2, 3}, true, false},
        {refused, "C", 2, false, false, {}, false, false},
    };
    for (const Case& c : cases) {
        // Everything checked below is derived from the options alone, before any choice is made.
        const DropSizeFineScanChoice choice(c.options);
        // Names the row in a failure message, since the checks are the same for all rows.
        const std::string label = c.options.channels.join(',').toStdString() + " mask " +
                                  std::to_string(c.options.counterpartMask) + " code " +
                                  std::to_string(c.options.dropModeCode);
        EXPECT_EQ(choice.channel, c.channel) << label;
        // N starts at 2 and becomes 3 only when 3 is the one counterpart on offer.
        EXPECT_EQ(choice.counterpartN, c.counterpartN) << label;
        EXPECT_EQ(choice.twoVsThree, c.twoVsThree) << label;
        // One flag for two questions: false means that at least one comparison is ruled out, not
        // which.
        EXPECT_EQ(choice.canOneVsN() && choice.canTwoVsThree(), c.bothComparisons) << label;
        // The mask decides the list: 3 gives {2, 3}, 2 gives {3} and 0 gives none.
        EXPECT_EQ(choice.counterpartChoices(), c.counterparts) << label;
        // The menu opens only if the engine lets N be selected and there is more than one value to
        // select.
        EXPECT_EQ(choice.counterpartMenuEnabled(), c.counterpartEnabled) << label;
        // The engine's flag is not enough: with an empty channel list the scan is unavailable,
        // even though the channel still reads "C".
        EXPECT_EQ(choice.available(), c.available) << label;
        EXPECT_EQ(choice.densityPercent, 100);
    }

    DropSizeFineScanChoice choice(optionsOf(4.5, 9, 18));
    choice.densityPercent = 60;
    // The percentage becomes a fraction, 60 to 0.6, and the output path stays empty. The outer
    // parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(choice.request(), (DropSizeFineScanExportRequest{"", "C", 2, 0.6}));
    EXPECT_FALSE(choice.showsCounterpartMenu()) << "no N in \"2 vs 3\" mode";
    choice.twoVsThree = false;
    EXPECT_TRUE(choice.showsCounterpartMenu());
    // Leaving "2 vs 3" falls back to the N chosen at the start, which is 2.
    EXPECT_EQ(choice.compare(), FineScanCompare::oneVsTwo);
    choice.counterpartN = 3;
    choice.channel = "M";
    choice.densityPercent = 1;
    // With N = 3 the code becomes 1; a density of 1 percent must arrive as 0.01.
    EXPECT_EQ(choice.request(), (DropSizeFineScanExportRequest{"", "M", 1, 0.01}));
    // 4.5 / 18, whatever the density is.
    EXPECT_EQ(workspace::formatFineScanDropSize(choice.crossover()), "0.25");
}

// One run of the flow with every step recorded; what the engine answers is set before run().
struct FlowRun {
    // The steps capture this and read the fields only when they are called, so a FlowRun must be
    // arranged before run() and stay in place until it returns.
    void run() {
        workspace::DropSizeFineScanSteps steps;
        steps.readOptions = [this] {
            // A refusal of the options is an exception, unlike a refused export, which comes back
            // as text.
            if (!optionsError.isEmpty()) {
                throw core::RipNativeOperationException(optionsError);
            }
            return optionsOf(3.5, 7, 14);
        };
        steps.choose = [this](NativeDropSizeFineScanOptions options)
            -> QCoro::Task<std::optional<DropSizeFineScanExportRequest>> {
            shownOptions = options;
            // The screen goes away while the dialog is waiting, so the flow has to ask mounted()
            // after this step and not rely on an earlier answer.
            screenMounted = !unmountWhileChoosing;
            // A copy: GCC 12 moves a member named in co_return.
            const std::optional<DropSizeFineScanExportRequest> answer = chosen;
            co_return answer;
        };
        steps.exportScan = [this](const DropSizeFineScanExportRequest& request) {
            // Recorded before anything can throw, so a failed export still counts as asked for.
            exported.push_back(request);
            screenMounted = !unmountWhileExporting;
            if (exportThrows) {
                throw core::StateError(QStringLiteral("Controller not created"));
            }
            return exportAnswer;
        };
        steps.importPath = [this](QString path) -> QCoro::Task<void> {
            // As with exports, the path is noted first: an import that fails has still been tried.
            imported.push_back(path);
            if (importThrows) {
                throw core::StateError(QStringLiteral("Failed to save settings"));
            }
            co_return;
        };
        steps.showFailure = [this](const QString& message) { failures.push_back(message); };
        steps.mounted = [this] { return screenMounted; };
        const auto outcome = test::drive(scheduler, workspace::runDropSizeFineScan(steps));
        EXPECT_TRUE(outcome->done);
        // Each failure must be told through showFailure; none may leave the coroutine as an
        // exception.
        EXPECT_FALSE(outcome->error) << outcome->errorText().toStdString();
    }

    test::FakeScheduler scheduler;
    // Empty means that the options can be read.
    QString optionsError;
    // No value stands for Cancel. The default differs from the dialog's starting choice, so a flow
    // that ignored the answer would be noticed.
    std::optional<DropSizeFineScanExportRequest> chosen =
        DropSizeFineScanExportRequest{"", "K", 2, 0.6};
    bool unmountWhileChoosing = false;
    bool unmountWhileExporting = false;
    // Written by the choosing and exporting steps and read by mounted(); setting it before run()
    // has no effect past the choosing step.
    bool screenMounted = true;
    QString exportAnswer = QStringLiteral("/cache/fine-scan/scan.png");
    bool exportThrows = false;
    bool importThrows = false;

    // Stays empty if the flow ended before asking the operator.
    std::optional<NativeDropSizeFineScanOptions> shownOptions;
    std::vector<DropSizeFineScanExportRequest> exported;
    std::vector<QString> imported;
    std::vector<QString> failures;
};

class FineScanFlowTest : public testing::Test {
protected:
    void SetUp() override {
        l10n::AppStrings::setCurrentLocale(l10n::AppLocale(QStringLiteral("en")));
    }
};

TEST_F(FineScanFlowTest, TheExportedImageIsImportedAsAPage) {
    FlowRun flow;
    flow.run();
    ASSERT_TRUE(flow.shownOptions);
    // The options read from the engine reach the dialog unchanged; 14 is the third size given by
    // readOptions.
    EXPECT_EQ(flow.shownOptions->dropSize3, 14);
    // The request goes to the export exactly as chosen, and only once.
    EXPECT_EQ(flow.exported, (std::vector<DropSizeFineScanExportRequest>{*flow.chosen}));
    EXPECT_EQ(flow.imported, std::vector<QString>{"/cache/fine-scan/scan.png"});
    EXPECT_TRUE(flow.failures.empty());
}

TEST_F(FineScanFlowTest, WhatTheOperatorIsToldWhenNoPageComesOfIt) {
    // Each row bends one fresh run; the two flags tell how far the flow got before it stopped.
    struct Case {
        const char* name;
        std::function<void(FlowRun&)> arrange;
        bool exports;
        bool imports;
        std::vector<QString> failures;
    };
    const Case cases[] = {
        {"options refused",
         [](FlowRun& f) { f.optionsError = "Drop-size fine-scan options could not be loaded."; },
         false,
         false,
         {"Import failed: Drop-size fine-scan options could not be loaded."}},
        {"cancelled", [](FlowRun& f) { f.chosen.reset(); }, false, false, {}},
        {"screen gone while choosing",
         [](FlowRun& f) { f.unmountWhileChoosing = true; },
         false,
         false,
         {}},
        // Engine refusals are shown as the operator's language has them.
        {"refused",
         [](FlowRun& f) {
             // Worded differently from the text the operator sees: a missing drop size 3 is
             // reported with the same translated sentence as two missing sizes.
             f.exportAnswer = "error: Current resolution does not provide drop size 3.";
         },
         true,
         false,
         {"Import failed: Current resolution does not provide two drop sizes."}},
        {"refused, untranslated",
         [](FlowRun& f) {
             // A refusal without a translation is shown in the engine's words, with only the
             // "error: " prefix removed.
             f.exportAnswer = "error: Unknown ink channel for the fine scan: \"Q\".";
         },
         true,
         false,
         {"Import failed: Unknown ink channel for the fine scan: \"Q\"."}},
        {"refused after the screen went",
         [](FlowRun& f) {
             f.exportAnswer = "error: Unknown ink channel for the fine scan: \"Q\".";
             // The same refusal as in the row above, but with no screen left to show it on, so the
             // operator is told nothing.
             f.unmountWhileExporting = true;
         },
         true,
         false,
         {}},
        // No path is no image: nothing to import, and no success either.
        {"no answer", [](FlowRun& f) { f.exportAnswer.clear(); }, true, false, {"Import failed"}},
        {"export throws",
         [](FlowRun& f) { f.exportThrows = true; },
         true,
         false,
         {"Import failed: Bad state: Controller not created"}},
        {"import throws",
         [](FlowRun& f) { f.importThrows = true; },
         true,
         true,
         {"Import failed: Bad state: Failed to save settings"}},
        {"screen gone while exporting",
         [](FlowRun& f) { f.unmountWhileExporting = true; },
         true,
         false,
         {}},
    };
    for (const Case& c : cases) {
        // A new run for every row, so that no record or setting carries over to the next.
        FlowRun flow;
        c.arrange(flow);
        flow.run();
        EXPECT_EQ(!flow.exported.empty(), c.exports) << c.name;
        EXPECT_EQ(!flow.imported.empty(), c.imports) << c.name;
        // The whole list is compared, so a second message for the same failure would fail too.
        EXPECT_EQ(flow.failures, c.failures) << c.name;
    }
}

}  // namespace
