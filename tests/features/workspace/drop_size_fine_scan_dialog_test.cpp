// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The drop-size fine scan as an operator meets it, over the application state on the fake
// engine: what the dialog shows for the engine's options, what Generate asks the engine for,
// and what Cancel and a refusal leave behind.
#include "features/workspace/drop_size_fine_scan_dialog.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include <QAbstractSlider>
#include <QLabel>

#include "l10n/app_strings.h"
#include "models/job_model.h"
#include "models_test_support.h"
#include "support/widget_test.h"
#include "widgets/panel_dropdown_field.h"
#include "widgets/snack_bar_host.h"

using namespace vesk;
using test::findInWindows;
using workspace::DropSizeFineScanDialog;

namespace {

// Follows an operator's choice from a widget click to the request the engine receives, and from
// the engine's answer to the page import or the message shown. The engine is a table of fake
// functions that read their answers from one FineScanEngine per test and write back what they were
// asked. A test sets those answers, calls open(), finds widgets by object name, presses them and
// compares the recorded exports and imports. Answers must be in place before the step that reads
// them. settle() has to follow each action, because the tool goes on through the event loop and
// the scheduler.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The engine's fine-scan functions: the options it offers and the exports it was asked for.
struct FineScanEngine {
    // The lambdas in symbols() become plain function pointers and so cannot capture; this pointer
    // is how they reach the running test's instance. It has to be set before any of them is
    // called, and TearDown clears it last.
    static inline FineScanEngine* current = nullptr;

    // What the options function returns. False is a refusal, although the struct is filled in
    // either way.
    bool optionsAnswer = true;
    RipDropSizeFineScanOptions options{};
    int releases = 0;
    // A plain path means success; a text starting with "error: " is taken as a refusal.
    std::string exportAnswer = "/cache/fine-scan/scan.png";
    std::vector<std::string> exports;  // output path | channel | mode | density

    static std::map<std::string, void*> symbols() {
        return {
            {"rip_controller_drop_size_fine_scan_options",
             test::symbolAddress(+[](RipController*, RipDropSizeFineScanOptions* options) {
                 *options = current->options;
                 return current->optionsAnswer;
             })},
            {"rip_free_drop_size_fine_scan_options",
             test::symbolAddress(+[](RipDropSizeFineScanOptions*) { ++current->releases; })},
            {"rip_controller_export_drop_size_fine_scan_and_import",
             test::symbolAddress(+[](RipController*, RipDropSizeFineScanRequest* request) {
                 // std::to_string writes a double with six decimals, so a density of 60% is
                 // recorded as "0.600000". Path and channel are read as C strings and must not be
                 // null; an empty path leaves the entry starting with "|".
                 current->exports.push_back(
                     std::string(request->outputPath) + "|" + request->channel + "|" +
                     std::to_string(request->compareMode) + "|" + std::to_string(request->density));
                 return test::FakeEngine::current().handOut(current->exportAnswer);
             })},
        };
    }
};

// K stands first so that a dialog starting on C shows a preference for C, not for the first entry.
// The cast only drops const: these are still literals and must not be written to.
char* kChannels[] = {const_cast<char*>("K"), const_cast<char*>("C"), const_cast<char*>("M")};

class FineScanDialogTest : public test::ModelsTest {
protected:
    void SetUp() override {
        FineScanEngine::current = &fineScan;
        engine.define(FineScanEngine::symbols());
        ModelsTest::SetUp();
        // The tests compare label texts word for word, so the language is fixed.
        l10n::AppStrings::setCurrentLocale(l10n::AppLocale(QStringLiteral("en")));
        initializeState();
        // Three channels, drop sizes 4.5, 9 and 18, size code 2, both flags on and counterpart
        // mask 3: every comparison is possible. A test that needs other options replaces them
        // before open().
        fineScan.options = {kChannels, 3, 4.5, 9, 18, 2, true, true, 3};
        jobs.emplace(scheduler, *wrapper, *settings);
        window.resize(900, 800);
        window.show();
        test::processEvents();
    }

    void TearDown() override {
        // Windows go first, while everything they show still exists; jobs was built from the base
        // fixture's objects and goes before them.
        test::hideWindows();
        test::processEvents();
        jobs.reset();
        ModelsTest::TearDown();
        FineScanEngine::current = nullptr;
    }

    // Starts the tool over the window, the page import recorded rather than done.
    std::shared_ptr<test::Outcome<void>> open() {
        auto outcome = test::start(workspace::openDropSizeFineScanDialog(
            &window, {scheduler, *state, [this](QString path) -> QCoro::Task<void> {
                          imported.push_back(path);
                          co_return;
                      }}));
        settle();
        // The outcome is done only when the whole tool has ended. With the dialog up it is still
        // pending; when the options are refused it is already done here.
        return outcome;
    }

    void settle() {
        // The first pass delivers clicks and posted events, the flush runs what they scheduled,
        // and the second pass handles events posted by that work.
        test::processEvents();
        scheduler.flush();
        test::processEvents();
    }

    // Searched for afresh on every call, so null is how the tests see that the dialog has closed.
    DropSizeFineScanDialog* dialog() const {
        return findInWindows<DropSizeFineScanDialog>("drop_size_fine_scan_dialog");
    }

    template <typename T = QWidget>
    T* find(const char* name) const {
        return dialog() ? test::findByName<T>(dialog(), name) : nullptr;
    }

    QString text(const char* name) const {
        // The marker keeps a missing label apart from an empty one.
        auto* label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }

    bool shown(const char* name) const {
        // Visibility is judged relative to the dialog. A widget that was never created counts as
        // not shown, just like a hidden one.
        return find(name) != nullptr && find(name)->isVisibleTo(dialog());
    }

    void press(const char* name) {
        ASSERT_NE(find(name), nullptr) << name;
        test::click(find(name));
        settle();
    }

    void choose(const char* menu, const QString& value) {
        auto* field = find<widgets::PanelDropdownField>(menu);
        ASSERT_NE(field, nullptr) << menu;
        field->toggleMenu();
        // The menu is asked for only after toggling the field, and its items are found by value:
        // "3" is "panel_dropdown_item_3".
        ASSERT_NE(field->menu(), nullptr) << menu;
        test::click(test::findByName(field->menu(), "panel_dropdown_item_" + value));
        settle();
    }

    FineScanEngine fineScan;
    std::optional<models::JobModel> jobs;
    QWidget window;
    std::vector<QString> imported;
};

TEST_F(FineScanDialogTest, TheChoicesReachTheEngineAndItsImageBecomesAPage) {
    const auto outcome = open();
    ASSERT_NE(dialog(), nullptr);
    // The engine's struct is already released while the dialog is up, so the dialog must work from
    // its own copy.
    EXPECT_EQ(fineScan.releases, 1);
    EXPECT_EQ(find<widgets::PanelDropdownField>("drop_size_fine_scan_channel")->shownText(), "C");
    EXPECT_TRUE(shown("drop_size_fine_scan_two_vs_three"));
    EXPECT_TRUE(find<QAbstractButton>("drop_size_fine_scan_two_vs_three")->isChecked());
    EXPECT_FALSE(shown("drop_size_fine_scan_n"));
    EXPECT_EQ(text("drop_size_fine_scan_density_label"), "Medium-drop density");
    EXPECT_EQ(text("drop_size_fine_scan_density_value"), "100%");
    EXPECT_EQ(text("drop_size_fine_scan_drop_size_1"), "4.50");
    EXPECT_EQ(text("drop_size_fine_scan_drop_size_3"), "18.00");
    // "2 vs 3" divides 9 by 18; the centre is that 0.50 times the density, here 100%.
    EXPECT_EQ(text("drop_size_fine_scan_crossover"), "0.50");
    EXPECT_EQ(text("drop_size_fine_scan_gradient_center"), "0.50");
    EXPECT_FALSE(shown("drop_size_fine_scan_unavailable"));
    test::saveSnapshot(*dialog(), "drop-size-fine-scan");

    find<QAbstractSlider>("drop_size_fine_scan_density")->setValue(60);
    settle();
    EXPECT_EQ(text("drop_size_fine_scan_density_value"), "60%");
    // 0.60 × 0.50. The density moves the centre and leaves the crossover alone.
    EXPECT_EQ(text("drop_size_fine_scan_gradient_center"), "0.30");

    press("drop_size_fine_scan_one_vs_n");
    EXPECT_TRUE(shown("drop_size_fine_scan_n"));
    EXPECT_TRUE(find("drop_size_fine_scan_n")->isEnabled());
    EXPECT_EQ(find<widgets::PanelDropdownField>("drop_size_fine_scan_n")->shownText(), "2");
    EXPECT_EQ(text("drop_size_fine_scan_density_label"), "Small-drop density");
    choose("drop_size_fine_scan_n", "3");
    // 1 vs 3 is 4.5 / 18 = 0.25, and the density kept at 60% puts the centre at 0.15.
    EXPECT_EQ(text("drop_size_fine_scan_crossover"), "0.25");
    EXPECT_EQ(text("drop_size_fine_scan_gradient_center"), "0.15");
    choose("drop_size_fine_scan_channel", "K");
    EXPECT_EQ(find<widgets::PanelDropdownField>("drop_size_fine_scan_channel")->shownText(), "K");

    press("drop_size_fine_scan_generate");
    settle();
    // Exactly one export: no output path, channel K, code 1 for 1 vs 3, and the density as a
    // fraction.
    EXPECT_EQ(fineScan.exports, std::vector<std::string>{"|K|1|0.600000"});
    EXPECT_EQ(imported, std::vector<QString>{"/cache/fine-scan/scan.png"});
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(FineScanDialogTest, WithoutTwoDropSizesNothingCanBeGeneratedAndCancelAsksForNothing) {
    // Only drop size 1 is known; NaN marks the other two as missing, and there are no channels or
    // counterparts.
    fineScan.options = {nullptr, 0, 3.5, kNaN, kNaN, 0, false, false, 0};
    const auto outcome = open();
    ASSERT_NE(dialog(), nullptr);
    EXPECT_FALSE(shown("drop_size_fine_scan_channel"));
    EXPECT_FALSE(shown("drop_size_fine_scan_two_vs_three"));
    // With a single comparison left, its name is plain text instead of buttons to choose from.
    EXPECT_EQ(text("drop_size_fine_scan_compare_text"), "1 vs N");
    EXPECT_FALSE(shown("drop_size_fine_scan_n"));
    EXPECT_EQ(text("drop_size_fine_scan_drop_size_1"), "3.50");
    EXPECT_EQ(text("drop_size_fine_scan_drop_size_2"), "\u2014");
    EXPECT_TRUE(shown("drop_size_fine_scan_unavailable"));
    EXPECT_EQ(text("drop_size_fine_scan_unavailable"),
              "Current resolution does not provide two drop sizes.");
    EXPECT_FALSE(find("drop_size_fine_scan_generate")->isEnabled());
    test::saveSnapshot(*dialog(), "drop-size-fine-scan-unavailable");

    press("drop_size_fine_scan_cancel");
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(fineScan.exports.empty());
    EXPECT_TRUE(imported.empty());
    // The fixture installs no host, so finding none proves that no message was ever shown.
    EXPECT_EQ(widgets::SnackBarHost::of(&window), nullptr) << "nothing to tell";
}

TEST_F(FineScanDialogTest, RefusalsShowInTheWindowAndImportNothing) {
    fineScan.optionsAnswer = false;
    auto outcome = open();
    EXPECT_TRUE(outcome->done);
    EXPECT_EQ(dialog(), nullptr);
    widgets::SnackBarHost* snackBars = widgets::SnackBarHost::of(&window);
    ASSERT_NE(snackBars, nullptr);
    EXPECT_EQ(snackBars->currentText(),
              "Import failed: Drop-size fine-scan options could not be loaded.");

    // Shown for 3 s.
    scheduler.advance(std::chrono::milliseconds(3000));
    settle();
    // The first message has to be gone before the second refusal puts up its own.
    EXPECT_FALSE(snackBars->isShowing());
    fineScan.optionsAnswer = true;
    // The engine speaks of three drop sizes but the operator reads of two: the refusal is mapped
    // to the application's own text, without its prefix.
    fineScan.exportAnswer = "error: Current resolution does not provide three drop sizes.";
    outcome = open();
    press("drop_size_fine_scan_generate");
    settle();
    EXPECT_TRUE(outcome->done);
    // Nothing was changed in the dialog, so this is its starting choice: C, "2 vs 3" (code 2),
    // full density.
    EXPECT_EQ(fineScan.exports, std::vector<std::string>{"|C|2|1.000000"});
    EXPECT_EQ(snackBars->currentText(),
              "Import failed: Current resolution does not provide two drop sizes.");
    EXPECT_TRUE(imported.empty());
}

}  // namespace
