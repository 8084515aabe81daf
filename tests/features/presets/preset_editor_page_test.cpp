// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The editor page as the operator uses it, over the test engine's presets.
#include "features/presets/preset_editor_page.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "editor_drafts.h"
#include "features/presets/form_rows.h"
#include "features/presets/ink_preset_editor.h"
#include "features/presets/preset_text_field.h"
#include "l10n/app_strings.h"
#include "support/widget_test.h"
#include "widgets/panel_number_field.h"
#include "widgets/theme.h"

using namespace vesk;
using namespace vesk::test;
using presets::PresetEditorPage;
using presets::PresetTextField;
using widgets::PanelNumberField;

namespace {

// Shows the editor page in a real window and works it with clicks and keys, while the test engine
// answers with drafts prepared in memory. `show` loads a model and hands it to the page, `control`
// finds the page's widgets by object name, and `settle` runs the work that an action has queued
// before the outcome is checked. Dialogs and menus are looked up among all windows instead. Some
// tests change the model directly to reach a state, then check what the page makes of it. Engine
// answers have to be in place before the action that asks for them.
class PresetEditorPageTest : public EditorEngineTest {
protected:
    void SetUp() override {
        EditorEngineTest::SetUp();
        window.resize(1100, 760);
        page = new PresetEditorPage(scheduler, &window);
        page->resize(window.size());
        window.show();
    }

    // Hides dialogs and menus that a test which stopped early may have left open, and lets the
    // resulting events run before the base class tears down.
    void TearDown() override {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            top->hide();
        }
        processEvents();
        EditorEngineTest::TearDown();
    }

    PresetEditorViewModel& show(PresetKind kind, const PresetRef& ref) {
        // The page lets go of the old model first, because the assignment on the next line
        // destroys it.
        page->setModel(nullptr);
        model = open(kind, ref);
        page->setModel(model.get());
        processEvents();
        return *model;
    }

    template <typename T = QWidget>
    T* control(const QString& name) const {
        return findByName<T>(page, name);
    }

    // Runs what the dialogs and the dropdowns queued.
    void settle() {
        // One pass is not enough: an event can queue a scheduler task, and that task can post new
        // events. The fixed count also keeps work that queues itself again from hanging the test.
        for (int i = 0; i < 5; ++i) {
            processEvents();
            scheduler.flush();
        }
    }

    // Typed text goes in at the cursor or replaces the selection, so a caller that wants to
    // overwrite the field selects its text first.
    void type(QLineEdit* editor, const QString& text) {
        editor->setFocus();
        QTest::keyClicks(editor, text);
    }

    QWidget window;
    PresetEditorPage* page = nullptr;
    std::unique_ptr<PresetEditorViewModel> model;
};

TEST_F(PresetEditorPageTest, TheToolbarFollowsThePresetsOriginAndState) {
    struct Case {
        const char* name;
        PresetKind kind;
        PresetRef ref;
        bool dirty;
        const char* chip;
        bool saveShown;
        bool saveEnabled;
        bool deleteEnabled;
    };
    const std::vector<Case> cases = {
        {"a system ink", PresetKind::ink, kSystemInk, true, "preset_editor_origin_system", false,
         false, false},
        {"a clean user printer", PresetKind::printer, kPrinter, false, "preset_editor_origin_user",
         true, false, true},
        {"an edited user quality", PresetKind::quality, kQuality, true, "preset_editor_origin_user",
         true, true, true},
    };
    for (const Case& c : cases) {
        PresetEditorViewModel& m = show(c.kind, c.ref);
        if (c.dirty) {
            // Raising a field error and clearing it again marks the draft as edited without
            // changing a value, and it works the same for any kind of preset. No error is left to
            // show up in the band.
            m.setFieldError("probe", Code::invalidNumber);
            m.setFieldError("probe", std::nullopt);
        }
        processEvents();
        EXPECT_NE(control(c.chip), nullptr) << c.name;
        auto* save = control<QPushButton>("preset_editor_save");
        EXPECT_EQ(save->isVisible(), c.saveShown) << c.name;
        // For a system preset Save is hidden even with an edited draft, so its enabled state means
        // nothing there and is not compared.
        if (c.saveShown) {
            EXPECT_EQ(save->isEnabled(), c.saveEnabled) << c.name;
        }
        EXPECT_TRUE(control("preset_editor_save_as")->isEnabled()) << c.name;
        EXPECT_EQ(control("preset_editor_delete")->isEnabled(), c.deleteEnabled) << c.name;
        EXPECT_FALSE(control("preset_editor_error")->isVisible()) << c.name;
    }
}

TEST_F(PresetEditorPageTest, SaveAsProposesACopyAndABlankNameShowsWhyNothingWasSaved) {
    show(PresetKind::ink, kSystemInk);
    click(control("preset_editor_save_as"));
    settle();
    auto* name = findInWindows<QLineEdit>("preset_editor_save_as_name");
    // The key names the line that holds the proposal, so its text is the name.
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "Film Ink COPY");
    EXPECT_TRUE(name->hasFocus());

    // Three blanks count as no name. Return still closes the dialog, and the reason appears in the
    // page's error band instead.
    name->clear();
    QTest::keyClicks(name, "   ");
    QTest::keyClick(name, Qt::Key_Return);
    settle();
    EXPECT_EQ(findInWindows<QLineEdit>("preset_editor_save_as_name"), nullptr);
    auto* band = control<QLabel>("preset_editor_error");
    ASSERT_TRUE(band->isVisible());
    EXPECT_EQ(band->text(), "Preset operation failed: A preset name is required.");
    // The refused name leaves the editor on the system ink, and nothing was sent to the engine to
    // be saved.
    EXPECT_EQ(model->effectiveRef(), kSystemInk);
    EXPECT_TRUE(presets.saved.empty());

    // Confirmed with a name, the copy is the preset edited from then on.
    presets.savedRef = kSaved.value().toStdString();
    InkPresetEditorDraft stored = inkDraft();
    stored.ref = kSaved;
    stored.name = "Glossy 2";
    editor.put(stored);
    click(control("preset_editor_save_as"));
    settle();
    name = findInWindows<QLineEdit>("preset_editor_save_as_name");
    ASSERT_NE(name, nullptr);
    name->clear();
    QTest::keyClicks(name, "Glossy 2");
    click(findInWindows("preset_editor_save_as_confirm"));
    settle();
    EXPECT_EQ(model->effectiveRef(), kSaved);
    EXPECT_NE(control("preset_editor_origin_user"), nullptr);
    EXPECT_TRUE(control("preset_editor_save")->isVisible());
    EXPECT_FALSE(control("preset_editor_error")->isVisible());
    // The name field's object name contains the preset's reference, so finding it under the new
    // one shows that the page now displays the copy.
    EXPECT_NE(control("ink_preset_name_" + kSaved.value()), nullptr);
}

TEST_F(PresetEditorPageTest, BackAsksBeforeDiscardingAnEditedDraft) {
    show(PresetKind::quality, kQuality);
    QSignalSpy closed(page, &PresetEditorPage::closeRequested);
    model->updateQuality({.name = QString("Renamed")});
    // The order matters: Keep has to leave the draft edited, or the second Back would close
    // without asking and Discard would never be offered.
    for (const char* answer : {"preset_editor_keep", "preset_editor_discard"}) {
        click(control("preset_editor_back"));
        settle();
        QWidget* choice = findInWindows(answer);
        ASSERT_NE(choice, nullptr) << answer;
        click(choice);
        settle();
    }
    // Two questions were answered but one close was requested, so Keep sent no request.
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(model->dirty());
    EXPECT_EQ(model->qualityDraft()->name, "Standard");
    // A clean draft closes at once.
    click(control("preset_editor_back"));
    settle();
    EXPECT_EQ(closed.count(), 2);

    QSignalSpy deleted(page, &PresetEditorPage::deleted);
    // A close request is just a signal, and nothing here acts on it. The page therefore still
    // shows the quality, and deleting it can be tried next.
    click(control("preset_editor_delete"));
    settle();
    click(findInWindows("preset_editor_delete_confirm"));
    settle();
    EXPECT_EQ(deleted.count(), 1);
    EXPECT_EQ(presets.calls.back(), "delete 2 \"" + kQuality.value().toStdString() + "\"");
}

// A close asks Back's question; a quit request that arrives meanwhile waits for that same
// answer instead of asking again.
TEST_F(PresetEditorPageTest, ASecondCloseWaitsForTheOpenQuestionInsteadOfAskingAgain) {
    // Counts the visible dialogs, so one that is closed but not yet destroyed does not count. Each
    // match adds one to the sum.
    const auto questionsShown = [] {
        int shown = 0;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            shown += top->isVisible() && top->objectName() == "preset_editor_unsaved_dialog";
        }
        return shown;
    };
    for (const char* answer : {"preset_editor_keep", "preset_editor_discard"}) {
        SCOPED_TRACE(answer);
        show(PresetKind::quality, kQuality);
        // A new spy in each round starts from zero, so the count below belongs to this answer
        // alone.
        QSignalSpy closed(page, &PresetEditorPage::closeRequested);
        model->updateQuality({.name = QString("Renamed")});
        // Started without waiting for its end, since the answer comes from a click this test has
        // yet to make.
        const auto first = start(page->releaseDraft());
        settle();
        ASSERT_EQ(questionsShown(), 1);
        const auto second = start(page->releaseDraft());
        settle();
        EXPECT_EQ(questionsShown(), 1);

        click(findInWindows(answer));
        settle();
        // Comparing with a `std::string` compares the characters; two plain `const char*` would be
        // compared by address.
        const bool discarded = answer == std::string("preset_editor_discard");
        ASSERT_TRUE(first->done && second->done);
        // One click ends both waits with the same answer: true after Discard, false after Keep.
        // Two callers still lead to at most one close request.
        EXPECT_EQ(*first->value, discarded);
        EXPECT_EQ(*second->value, discarded);
        EXPECT_EQ(closed.count(), discarded ? 1 : 0);
        EXPECT_EQ(questionsShown(), 0);
        EXPECT_EQ(model->dirty(), !discarded);
    }
}

// Each of the editor's questions counts a click beside it as Cancel: nothing is discarded,
// saved or deleted, and the editor stays on its draft.
TEST_F(PresetEditorPageTest, AClickBesideAQuestionOfTheEditorCancelsIt) {
    show(PresetKind::quality, kQuality);
    QSignalSpy closed(page, &PresetEditorPage::closeRequested);
    QSignalSpy deleted(page, &PresetEditorPage::deleted);
    // The edit is what makes Back ask at all; a clean draft would close at once.
    model->updateQuality({.name = QString("Renamed")});
    const std::pair<const char*, const char*> questions[] = {
        {"preset_editor_back", "preset_editor_unsaved_dialog"},
        {"preset_editor_save_as", "preset_editor_save_as_dialog"},
        {"preset_editor_delete", "preset_editor_delete_dialog"},
    };
    for (const auto& [button, dialog] : questions) {
        click(control(button));
        settle();
        ASSERT_NE(findInWindows(dialog), nullptr) << dialog;
        // With the window 760 high this is the point (5, 755), in the lower left corner and clear
        // of the dialog.
        click(&window, QPoint(5, window.height() - 5));
        settle();
        EXPECT_EQ(findInWindows(dialog), nullptr) << dialog;
    }
    EXPECT_EQ(closed.count(), 0);
    EXPECT_EQ(deleted.count(), 0);
    EXPECT_TRUE(presets.saved.empty());
    EXPECT_TRUE(model->dirty());
    EXPECT_EQ(model->qualityDraft()->name, "Renamed");
}

TEST_F(PresetEditorPageTest, RowsThatDoNotFitThePrinterClassAreHidden) {
    struct Case {
        QString printerClass;
        bool tcp;
        bool slotAndArea;
    };
    for (const Case& c : {Case{"generic", false, true}, Case{"custom", true, false}}) {
        // Stored under the same printer reference, so the `show` calls of this round load the new
        // class, for the printer and for the quality it owns.
        editor.put(printerDraft(c.printerClass));
        show(PresetKind::printer, kPrinter);
        // A widget on a page that is not showing reports itself as invisible, so the category is
        // chosen before its rows are checked.
        model->selectCategory(presets::PresetEditorCategory::hardware);
        processEvents();
        const std::string name = c.printerClass.toStdString();
        EXPECT_EQ(control("printer_tcp_host")->isVisible(), c.tcp) << name;
        EXPECT_EQ(control("printer_tcp_port")->isVisible(), c.tcp) << name;
        EXPECT_EQ(control("printer_input_slot")->isVisible(), c.slotAndArea) << name;
        EXPECT_NE(control("printer_channel_5"), nullptr) << name;
        // The sixth channel is listed for both classes but cannot be changed, while the first one
        // can.
        EXPECT_FALSE(control("printer_channel_5")->isEnabled()) << name;
        EXPECT_TRUE(control("printer_channel_0")->isEnabled()) << name;
        model->selectCategory(presets::PresetEditorCategory::general);
        processEvents();
        EXPECT_EQ(control("printer_auto_head_clean")->isVisible(), c.slotAndArea) << name;

        // Its qualities offer neither feathering nor the print direction.
        show(PresetKind::quality, kQuality);
        model->selectCategory(presets::PresetEditorCategory::quality);
        processEvents();
        EXPECT_EQ(control("quality_feather")->isVisible(), !c.tcp) << name;
        EXPECT_EQ(control("quality_bidirectional")->isVisible(), !c.tcp) << name;
    }
}

// The printer's page sizes are labelled as the catalogue has them, its maximum width in " mm";
// the ink's white choke carries the language's own word for millimetres.
TEST_F(PresetEditorPageTest, LengthsAreLabelledInTheWordsOfTheLanguage) {
    for (const char* name : {"en", "de"}) {
        SCOPED_TRACE(name);
        // Set before `show`, so that the page fills in its texts in this language, and before `s`
        // is read, which supplies the expected words.
        l10n::AppStrings::setCurrentLocale(l10n::AppLocale(QString::fromLatin1(name)));
        const l10n::AppStrings s = l10n::AppStrings::current();
        show(PresetKind::printer, kPrinter);
        model->selectCategory(presets::PresetEditorCategory::hardware);
        processEvents();
        EXPECT_EQ(control<PanelNumberField>("printer_default_page_width")->arguments().label,
                  s.defaultPageWidth());
        EXPECT_EQ(control<PanelNumberField>("printer_default_page_height")->arguments().label,
                  s.defaultPageHeight());
        QStringList values;
        // Gathers the text of all labels on the page, hidden ones included, because the maximum
        // width is checked by its text and not by an object name.
        for (const QLabel* label : page->findChildren<QLabel*>()) {
            values << label->text();
        }
        EXPECT_TRUE(values.contains("335.0 mm")) << values.join(" | ").toStdString();

        show(PresetKind::ink, kSystemInk);
        QStringList choke;
        for (QLabel* label : control("ink_white_choke")->findChildren<QLabel*>()) {
            choke << label->text();
        }
        EXPECT_TRUE(choke.contains("0.3 " + s.unitMm())) << choke.join(" | ").toStdString();
    }
    // The language is shared by the whole process. Left on German, it would break later tests that
    // compare English texts.
    l10n::AppStrings::setCurrentLocale(l10n::AppLocale(QStringLiteral("en")));
}

TEST_F(PresetEditorPageTest, TheCleaningAreaShowsInSquareFeetForImperialUnits) {
    show(PresetKind::printer, kPrinter);
    page->setUnitSystem("imperial");
    auto* area = control<PanelNumberField>("printer_auto_head_clean");
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->arguments().label.endsWith("(ft²)"));
    // The draft holds 1,000,000 mm². At 92,903.04 mm² to the square foot that is 10.7639, shown
    // with two decimals. The maximum of 1076.39 ft² is 100 m².
    EXPECT_EQ(area->text(), "10.76");
    EXPECT_NEAR(area->arguments().max, 1076.39, 0.005);

    // Visiting the field commits nothing.
    area->editor()->setFocus();
    // Moving the focus on makes the area field lose it, the moment at which an edit could be
    // committed. Taking over the rounded text would turn 1,000,000 into 999,637.
    control<PanelNumberField>("printer_white_background_threshold")->editor()->setFocus();
    EXPECT_FALSE(model->dirty());
    EXPECT_EQ(model->printerDraft()->autoHeadCleanWhiteAreaMM2, 1000000);

    area->editor()->setFocus();
    area->editor()->selectAll();
    // The same text as before, but typed this time, so it counts as an entry: 10.76 × 92,903.04 =
    // 999,636.7, stored as 999,637.
    QTest::keyClicks(area->editor(), "10.76");
    QTest::keyClick(area->editor(), Qt::Key_Return);
    EXPECT_EQ(model->printerDraft()->autoHeadCleanWhiteAreaMM2, 999637);
    // The focus leaves the field before the units change, so that it next shows the stored area
    // and not text being edited.
    control<PanelNumberField>("printer_white_background_threshold")->editor()->setFocus();
    page->setUnitSystem("metric");
    // 999,637 mm² is 0.999637 m², which two decimals round to 1.00.
    EXPECT_EQ(area->text(), "1.00");
    EXPECT_TRUE(area->arguments().label.endsWith("(m²)"));
}

TEST_F(PresetEditorPageTest, TypingInACalibrationCardKeepsItsFocusAndReportsBadNumbers) {
    show(PresetKind::ink, kSystemInk);
    // The name is made of the row's index among the visible calibrations, the driver, the
    // resolution and the column.
    const QString id = "ink_1_driver-a_720x1440_c_density";
    auto* field = control<PresetTextField>(id);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(field->isVisible());  // the row of the current resolution starts open
    EXPECT_FALSE(control<PresetTextField>("ink_0_driver-a_720x720_c_density")->isVisible());
    EXPECT_EQ(field->text(), "1.0");

    field->editor()->selectAll();
    // The value follows the typing as long as it reads as a number. "0.9" is taken over, the "x"
    // after it raises the error, and the model keeps 0.9.
    type(field->editor(), "0.9x");
    auto* band = control<QLabel>("preset_editor_error");
    EXPECT_TRUE(band->isVisible());
    EXPECT_EQ(band->text(), "Preset operation failed: Enter a valid number.");
    EXPECT_EQ(model->visibleInkCalibrations()[1].cyanDensity, 0.9);

    // Switching pages and back keeps what was typed.
    model->selectCategory(presets::PresetEditorCategory::general);
    model->selectCategory(presets::PresetEditorCategory::calibration);
    processEvents();
    EXPECT_EQ(field->text(), "0.9x");

    field->editor()->setFocus();
    // Removes the "x" and adds a 5, so "0.9x" becomes "0.9" and then "0.95".
    QTest::keyClick(field->editor(), Qt::Key_Backspace);
    QTest::keyClicks(field->editor(), "5");
    // The same widget as before the typing: had the card been rebuilt on a change, the pointer
    // would differ and focus and cursor would be lost.
    EXPECT_EQ(control<PresetTextField>(id), field);
    EXPECT_TRUE(field->editor()->hasFocus());
    EXPECT_EQ(field->text(), "0.95");
    EXPECT_FALSE(band->isVisible());
    EXPECT_EQ(model->visibleInkCalibrations()[1].cyanDensity, 0.95);
    EXPECT_TRUE(model->fieldErrors().empty());
}

TEST_F(PresetEditorPageTest, TheIccSelectorListsTheLibraryAndImportsIntoItsRow) {
    InkPresetEditorDraft draft = inkDraft();
    // The index counts the draft's full list. `visibleInkCalibrations()[1]` further down is a
    // different row, the one of driver-a at 720x1440.
    draft.calibrations[1].iccPath = "/user/icc/other.icc";  // another driver's row
    editor.put(draft);
    // Keeps the file choice open until `complete` is called, so the page can be examined while an
    // import is under way.
    core::Completer<std::optional<QString>> picked;
    page->setIccPicker([&](QWidget*) { return picked.future(); });
    show(PresetKind::ink, kSystemInk);
    const QString prefix = "ink_1_driver-a_720x1440";
    auto* selector = control<QAbstractButton>(prefix + "_icc_selector");
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->text(), "Film");

    click(selector);
    settle();
    auto* menu = findInWindows<QMenu>(prefix + "_icc_menu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(findInWindows(prefix + "_icc_legacy"), nullptr);
    for (const QString path : {"/res/icc/film.icc", "/user/icc/mine.icc", "/user/icc/other.icc"}) {
        EXPECT_NE(findInWindows(prefix + "_icc_profile_" + path), nullptr) << path.toStdString();
    }
    // A built-in profile has no delete button at all, whereas an imported one that is in use has a
    // disabled one.
    EXPECT_EQ(findInWindows(prefix + "_icc_delete_/res/icc/film.icc"), nullptr);
    EXPECT_TRUE(findInWindows(prefix + "_icc_delete_/user/icc/mine.icc")->isEnabled());
    // Used by a row that is not shown: still not deletable.
    EXPECT_FALSE(findInWindows(prefix + "_icc_delete_/user/icc/other.icc")->isEnabled());

    click(findInWindows(prefix + "_icc_profile_/user/icc/mine.icc"));
    settle();
    EXPECT_EQ(model->visibleInkCalibrations()[1].iccPath, "/user/icc/mine.icc");
    EXPECT_EQ(selector->text(), "Mine");

    click(selector);
    settle();
    // The import entry is a `QAction` and not a widget, so it is looked up as a child of the menu.
    QAction* import =
        findInWindows<QMenu>(prefix + "_icc_menu")->findChild<QAction*>(prefix + "_icc_import");
    ASSERT_NE(import, nullptr);
    vesk::test::saveSnapshot(*findInWindows<QMenu>(prefix + "_icc_menu"), "icc_menu");
    import->trigger();
    settle();
    // While the import is pending the row cannot start another and the draft cannot be saved as a
    // copy, but Back stays available.
    EXPECT_FALSE(selector->isEnabled());
    EXPECT_TRUE(control(prefix + "_icc_import_progress")->isVisible());
    EXPECT_FALSE(control("preset_editor_save_as")->isEnabled());
    EXPECT_TRUE(control("preset_editor_back")->isEnabled());
    // Installed before the file is chosen, because the import asks for its state afterwards.
    // Returning 1 reports success together with the stored path.
    presets.poll = [](int, test::Text& path, test::Text&) {
        path = "/user/icc/other.icc";
        return 1;
    };
    picked.complete(QString("/art/other.icc"));
    // The import polls on the scheduler's clock, which stands still unless advanced. Ten rounds of
    // 20 ms give it 200 ms without any real waiting.
    for (int i = 0; i < 10; ++i) {
        settle();
        scheduler.advance(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(selector->isEnabled());
    EXPECT_FALSE(control(prefix + "_icc_import_progress")->isVisible());
    // The row takes the path the engine answered with, not the picked /art/other.icc.
    EXPECT_EQ(model->visibleInkCalibrations()[1].iccPath, "/user/icc/other.icc");
    EXPECT_EQ(selector->text(), "Other");
}

// The read-only rows and the calibration cards name what the drafts hold: the owner printer of a
// quality by its reference, the driver of a printer and of each card by its name.
TEST_F(PresetEditorPageTest, OwnerAndDriversShowByReference) {
    show(PresetKind::quality, kQuality);
    auto* owner = control<presets::ReadOnlyRow>("quality_owner_read_only");
    ASSERT_NE(owner, nullptr);
    // The quality's draft carries just the reference of its printer, and the row shows that text
    // unchanged.
    EXPECT_EQ(owner->value()->text(), kPrinter.value());

    show(PresetKind::printer, kPrinter);
    auto* driver = control<presets::ReadOnlyRow>("printer_driver_read_only");
    ASSERT_NE(driver, nullptr);
    // The driver by its name, as the operator knows it, not by its reference.
    EXPECT_EQ(driver->value()->text(), "Film A");

    show(PresetKind::ink, kSystemInk);
    for (const QString resolution : {"720x720", "720x1440"}) {
        // Cards are named by ink, driver and resolution, which keeps the two cards of the same
        // driver apart.
        auto* title = control<QAbstractButton>(kSystemInk.value() + "_driver-a_" + resolution);
        ASSERT_NE(title, nullptr) << resolution.toStdString();
        EXPECT_EQ(title->text(), "Film A · " + resolution);
    }
}

// A long driver name wraps in its card's title instead of running under the chevron, so the
// resolution at its end, which tells the cards apart, stays in view.
TEST_F(PresetEditorPageTest, ACalibrationCardTitleWrapsWithinItsCardAndShowsTheFocus) {
    const QString longId =
        "vesk-film-a3-network-six-channels-raw-tcp-with-a-long-model-name-and-edition-17";
    // Printer and calibration row are given the same long driver id, so the card belongs to the
    // printer being edited and can be titled with that printer's driver name.
    PrinterPresetEditorDraft printer = printerDraft();
    printer.driverRef = PresetRef::driver(longId);
    printer.driverText =
        "Vesk Film A3 network six channels raw TCP with a long model name, edition 17";
    editor.put(printer);
    InkPresetEditorDraft ink = inkDraft();
    ink.calibrations.append(row(longId, "720x1440"));
    editor.put(ink);
    show(PresetKind::ink, kSystemInk);
    auto* title = control<QAbstractButton>(kSystemInk.value() + "_" + longId + "_720x1440");
    ASSERT_NE(title, nullptr);
    ASSERT_TRUE(title->text().endsWith(" · 720x1440"));
    // The title's room: 16 px before it, the chevron's 48 after it.
    const QFontMetrics metrics(widgets::Theme::font(widgets::TextStyle::titleMedium));
    const int room = title->width() - 16 - 48;
    // Guards the test itself: if the title fitted on one line, the height check below would pass
    // without any wrapping.
    ASSERT_GT(metrics.horizontalAdvance(title->text()), room) << "one line is too short";
    // The width is the real limit here; 1000 is merely tall enough for all the wrapped lines.
    const QRect needed =
        metrics.boundingRect(QRect(0, 0, room, 1000), Qt::TextWordWrap, title->text());
    // Besides the wrapped text the title needs 16 px of height for the space above and below it.
    EXPECT_GE(title->height(), needed.height() + 16);
    saveSnapshot(*title, "ink_calibration_long_title");

    // Space opens or closes the card that has the focus, which shows in both themes.
    QApplication::setActiveWindow(&window);
    for (const auto brightness : {widgets::Brightness::light, widgets::Brightness::dark}) {
        widgets::Theme::apply(widgets::Theme::standard(brightness));
        // The limit grows with the title: at a width of 400 px it asks for 800 pixels, as many as
        // one-pixel lines along the top and bottom edges would take.
        EXPECT_GE(focusPixels(*title), 2 * title->width())
            << (brightness == widgets::Brightness::dark ? "dark" : "light");
    }
    // The theme applies to the whole application, so the light one is put back for the tests that
    // follow.
    widgets::Theme::apply(widgets::Theme::standard(widgets::Brightness::light));
}

// A file that is no ICC profile is refused in the engine's words, after the editor's own.
TEST_F(PresetEditorPageTest, ARefusedIccImportSaysWhyInTheEnginesWords) {
    core::Completer<std::optional<QString>> picked;
    page->setIccPicker([&](QWidget*) { return picked.future(); });
    show(PresetKind::ink, kSystemInk);
    const QString prefix = "ink_1_driver-a_720x1440";
    click(control(prefix + "_icc_selector"));
    settle();
    QAction* import =
        findInWindows<QMenu>(prefix + "_icc_menu")->findChild<QAction*>(prefix + "_icc_import");
    ASSERT_NE(import, nullptr);
    import->trigger();
    settle();
    // Returning 2 reports a failed import, with the reason in the second text; the path stays
    // unset.
    presets.poll = [](int, test::Text&, test::Text& error) {
        error = "The selected file is not a readable CMY or CMYK ICC profile.";
        return 2;
    };
    // The file is never opened here: the handler above decides the outcome, and the path merely
    // lets the import begin.
    picked.complete(QString("/art/notes.txt"));
    for (int i = 0; i < 10; ++i) {
        settle();
        scheduler.advance(std::chrono::milliseconds(20));
    }
    auto* band = control<QLabel>("preset_editor_error");
    ASSERT_TRUE(band->isVisible());
    // The message is built in layers: the band's own prefix, the editor's failure text, the name
    // of the step, and last the engine's sentence, which must arrive unchanged.
    EXPECT_EQ(band->text(),
              "Preset operation failed: ICC import failed import ICC: FfiException: The "
              "selected file is not a readable CMY or CMYK ICC profile.");
}

}  // namespace
