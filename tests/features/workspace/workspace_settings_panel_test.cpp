// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The settings panel over the real models on the fake engine, in a dock-wide window with snack
// bars; a soft-proof source of the test's own counts the preview requests.
#include "features/workspace/workspace_settings_panel.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>

#include "l10n/app_strings.h"
#include "models/job_model.h"
#include "models/print_settings_model.h"
#include "models_test_support.h"
#include "support/widget_test.h"
#include "widgets/panel_dropdown_field.h"
#include "widgets/panel_field_frame.h"
#include "widgets/panel_number_field.h"
#include "widgets/panel_slider_field.h"
#include "widgets/snack_bar_host.h"
#include "widgets/theme.h"

using namespace vesk;
using test::findByName;
using widgets::PanelDropdownField;
using widgets::PanelNumberField;
using workspace::PageWidthLockField;
using workspace::WorkspaceSettingsCategory;
using workspace::WorkspaceSettingsPanel;

namespace {

// Fixture that fills the fake engine's records, builds the models on them and puts one panel in a
// window. Tests change the fake's `model` and call reload(), or work the widgets through enter,
// choose and press, and then read the result from stored(). Timers run on the fake scheduler, so
// time passes when a test advances it.
class WorkspaceSettingsPanelTest : public test::ModelsTest {
protected:
    void SetUp() override {
        ModelsTest::SetUp();
        // The numbers are chosen to divide evenly: a 300 × 500 mm page takes three 100 mm columns
        // and ten 50 mm rows, and the ratio of 2 makes a width of 120 mm call for a height of 60
        // mm. They have to be set before the settings are loaded below.
        model.settings.pageWidthMM = 300;
        model.settings.maxPageWidthMM = 335;
        model.settings.pageHeightMM = 500;
        model.settings.imageWidthMM = 100;
        model.settings.imageHeightMM = 50;
        model.settings.imageSourceAspectRatio = 2;
        model.layerOrders = {{"WhiteOverColor", "White over colour", 0},
                             {"ColorOverWhite", "Colour over white", 0}};
        // The second job lets a test switch to another page while the panel is open.
        model.jobs.resize(2);
        model.activeJobIndex = 0;
        state = makeState();
        // Initialisation is a task and is driven to its end here. A failure stops the set-up with
        // the engine's text, before any model is read.
        const auto done = test::drive(scheduler, state->initialize("/res", "/user", "/cache", {}));
        ASSERT_FALSE(done->error) << done->errorText().toStdString();
        settings->loadSettings();
        jobs.emplace(scheduler, *wrapper, *settings);
        jobs->refreshJobs();
        // The narrowest dock: 380 px less its 12 px of padding on either side.
        window.resize(356, 1000);
        // The host hangs on the window, and the tests find the same one through SnackBarHost::of
        // from the panel or from the window. It gets the fake scheduler, so its messages age with
        // the test's clock.
        widgets::SnackBarHost::install(&window, scheduler);
        panel = new WorkspaceSettingsPanel(
            scheduler,
            {.printSettings = *settings, .appState = *state, .presets = presets, .jobs = &*jobs},
            &window);
        panel->resize(window.size());
        window.show();
        test::processEvents();
        // Taken after the first show has been processed, so preview requests caused by building
        // the panel do not count as answers to an edit.
        previewsBefore = requests();
    }

    void TearDown() override {
        test::hideWindows();
        // The panel holds references to the models and a pointer to the jobs, so it goes before
        // they are disposed of. Deleting it by hand is sound although the window is its parent: Qt
        // takes a deleted child out of its parent's list, and the window does not delete it again.
        delete panel;
        test::processEvents();
        jobs->dispose();
        // The theme is applied for the whole process, so it is put back to light for the tests
        // that follow.
        widgets::Theme::apply(widgets::Theme::standard(widgets::Brightness::light));
        ModelsTest::TearDown();
    }

    template <typename T = QWidget>
    T* find(const QString& name) const {
        return findByName<T>(panel, name);
    }

    // Visibility is taken relative to the panel, so it does not matter whether the window itself
    // is on screen. A widget that does not exist counts as not showing, which suits fields the
    // panel may leave out altogether.
    bool showing(const QString& name) const {
        return find(name) != nullptr && find(name)->isVisibleTo(panel);
    }

    // The engine's settings changed: the model reads them again.
    void reload() {
        settings->loadSettings();
        test::processEvents();
    }

    // Types into a number field and leaves it with Return.
    void enter(const QString& field, const QString& text) {
        auto* edit = find<QLineEdit>(field + "_input");
        ASSERT_NE(edit, nullptr) << field.toStdString();
        ASSERT_TRUE(edit->isEnabled()) << field.toStdString();
        edit->setFocus();
        // The field already shows a value; selecting it makes the typed text replace it instead of
        // joining it.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
        test::processEvents();
    }

    // Items are found by their stored value and not by their label, so the choice works in any
    // language: the value "90" is the item "panel_dropdown_item_90", shown as "90°".
    void choose(const QString& dropdown, const QString& value) {
        auto* field = find<PanelDropdownField>(dropdown);
        ASSERT_NE(field, nullptr) << dropdown.toStdString();
        field->toggleMenu();
        ASSERT_NE(field->menu(), nullptr) << dropdown.toStdString();
        test::click(findByName(field->menu(), "panel_dropdown_item_" + value));
        // Runs what the choice left waiting on the fake scheduler before the Qt events are
        // handled; without it the edit might not have reached the model when the test looks.
        scheduler.flush();
        test::processEvents();
    }

    void press(const QString& name) {
        ASSERT_NE(find(name), nullptr) << name.toStdString();
        test::click(find(name));
        test::processEvents();
    }

    // What the panel asked the soft proof for since it was shown.
    int requests() const { return state->previewPlanes().softProofDiagnostics().requests; }
    // Counted from the end of the set-up. Tests that check a single edit take their own reading
    // before it and compare the difference.
    int previews() const { return requests() - previewsBefore; }

    QString fieldText(const QString& name) const { return find<PanelNumberField>(name)->text(); }
    const records::PrintSettings& stored() const { return settings->settings(); }

    std::optional<models::JobModel> jobs;
    int previewsBefore = 0;
    QWidget window;
    WorkspaceSettingsPanel* panel = nullptr;
};

// The engine's record stays in millimetres whatever the unit shown: 10 typed in inches is stored
// as 10 × 25.4 = 254. An entry above the machine's width is cut to it, 400 to 335. A machine width
// of 0 sets no such limit, so the field then goes up to 99999 and takes 5000 as typed.
TEST_F(WorkspaceSettingsPanelTest, ThePageWidthInEitherUnitWithinTheMachinesWidth) {
    struct Case {
        const char* unit;
        double maxPageWidthMM;
        QString label;
        double max;
        QString entry;
        double storedMM;
    };
    const Case cases[] = {
        {"metric", 335, "Page width (mm)", 335, "400", 335},
        {"imperial", 335, "Page width (inch)", 335 / 25.4, "10", 254},
        {"metric", 0, "Page width (mm)", 99999, "5000", 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.unit) + " " + std::to_string(c.maxPageWidthMM));
        // The row before has stored a width of its own, so each row starts again from 300.
        model.settings.pageWidthMM = 300;
        model.settings.maxPageWidthMM = c.maxPageWidthMM;
        state->setUnitSystem(c.unit);
        reload();
        auto* field = find<PanelNumberField>("page_width_field");
        EXPECT_EQ(field->arguments().label, c.label);
        EXPECT_DOUBLE_EQ(field->arguments().max, c.max);
        EXPECT_EQ(field->arguments().decimals, 1);
        // Needed in every row, because an accepted width locks the field again.
        press("page_width_lock");
        enter("page_width_field", c.entry);
        EXPECT_DOUBLE_EQ(stored().pageWidthMM, c.storedMM);
    }
    // The other lengths follow the unit too.
    state->setUnitSystem("imperial");
    test::processEvents();
    // 500 mm is 19.685 inches, shown with one decimal.
    EXPECT_EQ(fieldText("page_height_field"), "19.7");
    EXPECT_EQ(find<PanelNumberField>("page_height_field")->arguments().label, "Page height (inch)");
    // X goes as far as keeps the image on the page.
    EXPECT_DOUBLE_EQ(find<PanelNumberField>("image_x")->arguments().max,
                     (stored().pageWidthMM - stored().imageWidthMM) / 25.4);
    EXPECT_EQ(find<PanelNumberField>("image_x")->arguments().label, "X (inch)");
}

// Lengths carry the language's own word for millimetres, whole: German "Millimeter" too.
TEST_F(WorkspaceSettingsPanelTest, LengthsCarryTheLanguagesWordForMillimetres) {
    model.settings.whiteChokeMM = 0.3;
    reload();
    for (const char* name : {"en", "de", "ja"}) {
        SCOPED_TRACE(name);
        // The current locale belongs to the whole process, not to the panel. Changing it does not
        // reach texts already built, hence the retranslate() after it, and English is set again at
        // the end of the test.
        l10n::AppStrings::setCurrentLocale(l10n::AppLocale(QString::fromLatin1(name)));
        panel->retranslate();
        test::processEvents();
        const l10n::AppStrings s = l10n::AppStrings::current();
        EXPECT_EQ(find<PanelNumberField>("page_width_field")->arguments().label,
                  s.pageWidth() + " (" + s.unitMm() + ")");
        // A label the half-width field cannot hold whole shows whole as its tool tip.
        for (PanelNumberField* field : panel->findChildren<PanelNumberField*>()) {
            const QString& label = field->arguments().label;
            if (field->isVisibleTo(panel) &&
                widgets::PanelFieldFrame::labelCut(label, field->width())) {
                // The event is sent straight to the field, so the test needs no real hovering and
                // no tool tip delay. The tip is hidden after the check, so the text of one field
                // cannot satisfy the check of the next.
                QHelpEvent help(QEvent::ToolTip, QPoint(4, 4), field->mapToGlobal(QPoint(4, 4)));
                QCoreApplication::sendEvent(field, &help);
                EXPECT_EQ(QToolTip::text(), label);
                QToolTip::hideText();
            }
        }
        // The choke slider sits in the white category. The loop goes back to the layout category
        // afterwards, because the next language looks at the visible layout fields first.
        panel->setCategory(WorkspaceSettingsCategory::white);
        test::processEvents();
        QStringList texts;
        for (QLabel* label : find("white_choke")->findChildren<QLabel*>()) {
            texts << label->text();
        }
        EXPECT_TRUE(texts.contains("0.3 " + s.unitMm())) << texts.join(" | ").toStdString();
        panel->setCategory(WorkspaceSettingsCategory::layout);
    }
    // Japanese comes last in the loop and is still current here. The literal proves that the word
    // differs from "mm", which the comparisons with unitMm() alone would not show.
    EXPECT_EQ(l10n::AppStrings::current().unitMm(), "ミリ");
    l10n::AppStrings::setCurrentLocale(l10n::AppLocale(QStringLiteral("en")));
    panel->retranslate();
}

// The lock button and the field are opposites: one is enabled while the other is not. An accepted
// change, another job or another printer locks the field again, while Return on an unchanged width
// leaves it open.
TEST_F(WorkspaceSettingsPanelTest, ThePageWidthOpensOnlyFromItsLockAndLocksAgain) {
    auto* lock = find<QAbstractButton>("page_width_lock");
    auto* field = find<PanelNumberField>("page_width_field");
    EXPECT_FALSE(field->isEnabled());
    EXPECT_TRUE(lock->isEnabled());

    press("page_width_lock");
    EXPECT_TRUE(field->isEnabled());
    EXPECT_FALSE(lock->isEnabled()) << "nothing to press while open";
    enter("page_width_field", "250");
    EXPECT_DOUBLE_EQ(stored().pageWidthMM, 250);
    EXPECT_FALSE(field->isEnabled()) << "locked after an accepted change";
    EXPECT_EQ(previews(), 1);

    press("page_width_lock");
    // 250 is already stored, so nothing is accepted and the field stays open. That open field is
    // what the switch to another job then has to lock.
    enter("page_width_field", "250");
    EXPECT_TRUE(field->isEnabled()) << "an unchanged width keeps it open";

    jobs->activateJob(1);
    test::processEvents();
    EXPECT_FALSE(field->isEnabled()) << "another page locks it";

    press("page_width_lock");
    panel->setSelectedPrinterText("user:press");
    EXPECT_FALSE(field->isEnabled()) << "another printer locks it";
}

TEST_F(WorkspaceSettingsPanelTest, TheAspectLockSetsBothSidesInOneChange) {
    // Counts the model's change signals. Width and height written one after the other would signal
    // twice and let listeners see a rectangle with the wrong ratio in between.
    QSignalSpy changes(&*settings, &core::Observable::changed);
    enter("image_width", "100");
    EXPECT_EQ(changes.count(), 0) << "the same width changes nothing";
    enter("image_width", "120");
    EXPECT_EQ(changes.count(), 1) << "one rectangle, not two sides";
    EXPECT_DOUBLE_EQ(stored().imageWidthMM, 120);
    EXPECT_DOUBLE_EQ(stored().imageHeightMM, 60);
    EXPECT_EQ(fieldText("image_height"), "60.0");
    EXPECT_DOUBLE_EQ(find<PanelNumberField>("image_width")->arguments().max, 300);

    press("lock_aspect_ratio");
    EXPECT_FALSE(stored().keepAspectRatio);
    enter("image_height", "90");
    EXPECT_DOUBLE_EQ(stored().imageWidthMM, 120) << "the lock is off";

    // Turning it on again restores the source's ratio from the width.
    press("lock_aspect_ratio");
    EXPECT_TRUE(stored().keepAspectRatio);
    // The width is the side that is kept: 120 / 2 = 60, and the 90 typed while the lock was off is
    // dropped.
    EXPECT_DOUBLE_EQ(stored().imageHeightMM, 60);

    // With no ratio and no size there is nothing to restore.
    model.settings.imageSourceAspectRatio = 0;
    model.settings.imageWidthMM = 0;
    model.settings.imageHeightMM = 0;
    model.settings.keepAspectRatio = false;
    reload();
    press("lock_aspect_ratio");
    EXPECT_TRUE(stored().keepAspectRatio);
    EXPECT_EQ(stored().imageWidthMM, 0);
    EXPECT_EQ(stored().imageHeightMM, 0);
}

TEST_F(WorkspaceSettingsPanelTest, EveryEditReachesItsSetterAndThenThePreview) {
    struct Case {
        const char* name;
        std::function<void()> edit;
        std::function<bool(const records::PrintSettings&)> stored;
    };
    // The column, row and spacing fields are shown in a repeating mode, and the counts can be
    // edited in "array" but not in "fill".
    model.settings.layoutRepeatMode = "array";
    reload();
    // The rows run in order on one panel and keep their effects. The switch to "fill" stands last
    // because it closes the column and row fields that the earlier rows type into. Counts are
    // whole numbers, so 2.6 columns are stored as 3.
    const Case layout[] = {
        {"x", [&] { enter("image_x", "12.5"); }, [](auto& s) { return s.imageXMM == 12.5; }},
        {"columns, rounded", [&] { enter("layout_columns", "2.6"); },
         [](auto& s) { return s.layoutArrayColumns == 3; }},
        {"rows", [&] { enter("layout_rows", "4"); },
         [](auto& s) { return s.layoutArrayRows == 4; }},
        {"spacing", [&] { enter("layout_spacing", "5"); },
         [](auto& s) { return s.layoutArraySpacingMM == 5; }},
        {"rotation", [&] { choose("rotation", "90"); },
         [](auto& s) { return s.imageRotationDegrees == 90; }},
        {"mirror", [&] { press("mirror_horizontal"); },
         [](auto& s) { return s.imageMirrorHorizontal; }},
        {"repeat", [&] { choose("layout_repeat_mode", "fill"); },
         [](auto& s) { return s.layoutRepeatMode == "fill"; }},
    };
    // The content row has to be last here: with "ColorOnly" the automatic mirror is hidden and the
    // layer order disabled, and the rows before it use both.
    const Case white[] = {
        {"white mode", [&] { choose("white_plate_mode", "FillAll"); },
         [](auto& s) { return s.whitePlateMode == "FillAll"; }},
        {"white background", [&] { press("remove_white_background"); },
         [](auto& s) { return s.removeWhiteBackground; }},
        {"auto mirror", [&] { press("auto_mirror_by_layer_order"); },
         [](auto& s) { return s.autoMirrorByLayerOrder; }},
        {"layer order", [&] { choose("layer_order", "ColorOverWhite"); },
         [](auto& s) { return s.layerOrder == "ColorOverWhite"; }},
        {"content", [&] { choose("print_content_mode", "ColorOnly"); },
         [](auto& s) { return s.printContentMode == "ColorOnly"; }},
    };
    // Takes the array by reference through a generic parameter, so its length is kept and one
    // lambda serves both lists. Each edit must raise the preview count by exactly one: none would
    // leave a stale picture, two would render it twice.
    const auto run = [&](const auto& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const int before = previews();
            c.edit();
            EXPECT_TRUE(c.stored(stored()));
            EXPECT_EQ(previews(), before + 1);
        }
    };
    run(layout);
    panel->setCategory(WorkspaceSettingsCategory::white);
    run(white);

    // The slider tells its value once, at the end of a drag, in millimetres whatever the unit.
    state->setUnitSystem("imperial");
    test::processEvents();
    auto* choke = find<widgets::PanelSliderField>("white_choke");
    QLabel* valueText = nullptr;
    for (QLabel* label : choke->findChildren<QLabel*>()) {
        // The slider field has several labels; the value is the one ending in "mm". That it is
        // found at all while the unit is imperial shows that the choke is not converted to inches.
        valueText = label->text().endsWith("mm") ? label : valueText;
    }
    ASSERT_NE(valueText, nullptr);
    EXPECT_EQ(valueText->text(), "0.3 mm");
    QWidget* slider = choke->slider();
    const int before = previews();
    // Two pixels short of the right edge keeps the pointer inside the slider and still reaches its
    // upper end, 2.0 mm.
    const QPoint end(slider->width() - 2, slider->height() / 2);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, {slider->width() / 2, end.y()});
    QTest::mouseMove(slider, end);
    EXPECT_EQ(previews(), before) << "nothing while dragging";
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, end);
    test::processEvents();
    EXPECT_DOUBLE_EQ(stored().whiteChokeMM, 2.0);
    EXPECT_EQ(valueText->text(), "2.0 mm");
    EXPECT_EQ(previews(), before + 1);
}

TEST_F(WorkspaceSettingsPanelTest, TheRepeatCountsAndTheRotationAsStored) {
    struct Case {
        const char* mode;
        bool shown;
        bool editable;
        QString columns;
    };
    // A 300 mm page holds three 100 mm columns with 0 spacing; the array keeps its own count.
    model.settings.layoutArrayColumns = 7;
    // The stored count of 7 survives all three modes: "array" shows it, while "fill" shows what
    // fits the page, 300 / 100 = 3, and closes the counts to editing. The spacing stays open in
    // both, since it still shapes the filled page.
    for (const Case& c : {Case{"single", false, false, ""}, Case{"array", true, true, "7"},
                          Case{"fill", true, false, "3"}}) {
        SCOPED_TRACE(c.mode);
        model.settings.layoutRepeatMode = c.mode;
        reload();
        for (const char* name : {"layout_columns", "layout_rows", "layout_spacing"}) {
            EXPECT_EQ(showing(name), c.shown) << name;
        }
        if (c.shown) {
            EXPECT_EQ(fieldText("layout_columns"), c.columns);
            EXPECT_EQ(find("layout_columns")->isEnabled(), c.editable);
            EXPECT_EQ(find("layout_rows")->isEnabled(), c.editable);
            EXPECT_TRUE(find("layout_spacing")->isEnabled());
        }
    }
    // "fill" was the last mode of the loop, so this is the computed count, 500 / 50.
    EXPECT_EQ(fieldText("layout_rows"), "10") << "500 mm of 50 mm rows";
    EXPECT_FALSE(showing("layout_overflow_warning"));
    model.settings.layoutRepeatOverflow = true;
    // An angle outside the four offered can come from the record. It is shown as stored, "45", and
    // is not added to the list, so the operator can leave it but not choose it again.
    model.settings.imageRotationDegrees = 45;
    reload();
    EXPECT_TRUE(showing("layout_overflow_warning"));

    auto* rotation = find<PanelDropdownField>("rotation");
    EXPECT_EQ(rotation->shownText(), "45");
    QStringList offered;
    for (const widgets::DropdownItem& item : rotation->arguments().items) {
        offered.append(item.label);
    }
    EXPECT_EQ(offered, (QStringList{"0°", "90°", "180°", "270°"}));
}

TEST_F(WorkspaceSettingsPanelTest, TheOverflowWarningFollowsEveryLayoutEdit) {
    // A 330 × 480 mm page with 100 × 150 mm cells from Y 30, 5 mm apart: two rows fit.
    model.settings.pageWidthMM = 330;
    model.settings.pageHeightMM = 480;
    model.settings.imageYMM = 30;
    model.settings.imageWidthMM = 100;
    model.settings.imageHeightMM = 150;
    model.settings.imageSourceAspectRatio = 100.0 / 150.0;
    // With the lock on, a new height would also change the width, and a step could overflow for a
    // reason other than the one it names.
    model.settings.keepAspectRatio = false;
    model.settings.layoutRepeatMode = "array";
    model.settings.layoutArrayRows = 2;
    model.settings.layoutArraySpacingMM = 5;
    reload();
    struct Step {
        const char* name;
        std::function<void()> edit;
        bool overflows;
    };
    // Nearly every overflowing step is undone by the next one, so the warning is seen to go as
    // well as to come, and each cause stands alone. Wide spacing reaches 30 + 300 + 200 = 530,
    // taller cells 30 + 500 + 5 = 535, and a Y of 200 ends at 505. The 300 mm page is too short
    // for the 335 mm the rows need.
    const Step steps[] = {
        {"three rows", [&] { enter("layout_rows", "3"); }, true},
        {"two rows", [&] { enter("layout_rows", "2"); }, false},
        {"five rows", [&] { enter("layout_rows", "5"); }, true},
        {"two rows again", [&] { enter("layout_rows", "2"); }, false},
        {"wide spacing", [&] { enter("layout_spacing", "200"); }, true},
        {"narrow spacing", [&] { enter("layout_spacing", "5"); }, false},
        {"taller cells", [&] { enter("image_height", "250"); }, true},
        {"cells as before", [&] { enter("image_height", "150"); }, false},
        {"lower", [&] { enter("image_y", "200"); }, true},
        {"back up", [&] { enter("image_y", "30"); }, false},
        {"a shorter page", [&] { enter("page_height_field", "300"); }, true},
        {"the page as before", [&] { enter("page_height_field", "480"); }, false},
        // 3 × 100 mm and 10 mm of spacing fit the width; turned, 3 × 150 mm do not.
        {"three columns", [&] { enter("layout_columns", "3"); }, false},
        {"turned", [&] { choose("rotation", "90"); }, true},
        {"upright", [&] { choose("rotation", "0"); }, false},
        {"wider cells", [&] { enter("image_width", "110"); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.edit();
        EXPECT_EQ(showing("layout_overflow_warning"), step.overflows);
    }
}

TEST_F(WorkspaceSettingsPanelTest, TheContentModeDecidesWhatTheMirrorsAndTheLayerOrderAllow) {
    struct Case {
        const char* content;
        bool autoMirror;
        bool userMirror;
        bool autoMirrorShown;
        bool layerOrderEnabled;
        bool mirrorEditable;
        bool mirrorShown;  // on the switch of the layout
    };
    // White over colour mirrors by itself; the user's own choice is off.
    const Case cases[] = {
        {"WhiteAndColor", true, false, true, true, false, true},
        {"WhiteAndColor", false, false, true, true, true, false},
        {"WhiteOnly", true, false, false, false, true, false},
        {"ColorOnly", true, true, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.content) + (c.autoMirror ? " auto" : ""));
        model.settings.printContentMode = c.content;
        model.settings.autoMirrorByLayerOrder = c.autoMirror;
        model.settings.imageMirrorHorizontal = c.userMirror;
        model.settings.layerOrder = "WhiteOverColor";
        reload();
        panel->setCategory(WorkspaceSettingsCategory::white);
        EXPECT_EQ(showing("auto_mirror_by_layer_order"), c.autoMirrorShown);
        EXPECT_EQ(find("layer_order")->isEnabled(), c.layerOrderEnabled);
        // The two categories share the panel, so each check also makes sure that the other
        // category's section is hidden.
        EXPECT_FALSE(showing("section_layout"));
        panel->setCategory(WorkspaceSettingsCategory::layout);
        auto* mirror = find<QAbstractButton>("mirror_horizontal");
        EXPECT_EQ(mirror->isEnabled(), c.mirrorEditable);
        EXPECT_EQ(mirror->isChecked(), c.mirrorShown);
        EXPECT_FALSE(showing("section_process"));
    }
}

// The loading line shows while the engine options have not loaded: until the options load ends,
// with the options or without a printer to load them for. A degraded runtime ends a load that
// waited for it, so the line never stays for good.
TEST_F(WorkspaceSettingsPanelTest, TheLoadingLineShowsUntilTheOptionsLoadEnds) {
    const records::PresetRef printer(records::PresetOrigin::system, "p1");
    const records::PrintEngineOptionCapabilities options{
        {{"Rear", "Rear"}},
        {{"Adaptive", "Adaptive"}},
        {{"Auto", "Auto"}},
        {{"Bidirectional", "Both"}, {"Unidirectional", "One"}},
        false};
    // Each choice here is one that the options above offer. The selection therefore stays
    // compatible, and a missing line in the loop below cannot be put down to a mismatch.
    model.settings.resolution = "720dpi";
    model.resolutions = {{"720dpi", "720", 0}};
    model.settings.inputSlot = "Rear";
    model.settings.ditherAlgorithm = "Adaptive";
    model.settings.weave = "Auto";
    reload();
    struct Case {
        const char* label;
        ffi::RuntimeReadiness readiness;
        std::optional<records::PresetRef> printer;
        bool load;  // a load after the readiness
        bool shown;
    };
    using R = ffi::RuntimeReadiness;
    // The rows build on one another. The load begun in the first row is still waiting in the
    // second, and the third ends it by the change of readiness alone, with no new load. A fresh
    // load while the worker starts brings the line back.
    const std::vector<Case> cases{
        {"starting, with a printer", R::loadingSettings, printer, true, true},
        {"still starting", R::loadingDriverCatalog, printer, false, true},
        {"degraded, no load since", R::degraded, printer, false, false},
        {"starting again", R::startingWorker, printer, true, true},
        {"ready, options loaded", R::ready, printer, true, false},
        {"ready, no printer chosen", R::ready, std::nullopt, true, false},
        {"ready, no resolution", R::ready, printer, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        presets.local.printerRef = c.printer;
        presets.options = options;
        // The resolution is cleared and not put back, so this row has to stay the last.
        if (std::string_view(c.label) == "ready, no resolution") {
            model.settings.resolution.clear();
            reload();
        }
        // Readiness is set before the load, because a load begun while the runtime starts waits
        // for it and would otherwise meet the state of the row before.
        settings->setRuntimeReadiness(c.readiness);
        if (c.load) {
            settings->loadOptions();
        }
        test::processEvents();
        EXPECT_EQ(showing("engine_options_message"), c.shown);
        if (c.shown) {
            EXPECT_EQ(find<QLabel>("engine_options_message")->text(),
                      "Starting the print worker and loading the driver catalog…");
        } else {
            EXPECT_TRUE(settings->presetSelectionCompatible()) << "hidden for another reason";
        }
    }
}

TEST_F(WorkspaceSettingsPanelTest, TheEnginesCompatibilityMessages) {
    EXPECT_FALSE(showing("preset_mismatch_error"));
    EXPECT_FALSE(showing("engine_options_message")) << "ready, and no printer to load for";

    // A printer whose options the engine has, at a resolution it does not offer.
    presets.local.printerRef = records::PresetRef(records::PresetOrigin::system, "p1");
    presets.options = records::PrintEngineOptionCapabilities{{{"Rear", "Rear"}},
                                                             {{"Adaptive", "Adaptive"}},
                                                             {{"Auto", "Auto"}},
                                                             {{"Bidirectional", "Both"}},
                                                             true};
    model.resolutions = {{"720dpi", "720", 0}};
    // The one setting the options do not offer; slot, dithering and weave all match. The mismatch
    // line therefore names the resolution. The fake's own verdict on the ink is separate and is
    // shown beside it as the engine wrote it.
    model.settings.resolution = "1440dpi";
    model.settings.inputSlot = "Rear";
    model.settings.ditherAlgorithm = "Adaptive";
    model.settings.weave = "Auto";
    model.presetCompatible = false;
    model.presetCompatibilityError = "Ink does not fit the printer";
    settings->loadOptions();
    reload();
    EXPECT_EQ(find<QLabel>("preset_mismatch_error")->text(), "Ink does not fit the printer");
    EXPECT_FALSE(showing("engine_options_message")) << "loaded and incompatible";
    ASSERT_TRUE(showing("preset_mismatch_resolution"));
    EXPECT_EQ(find<QLabel>("preset_mismatch_resolution")->text(),
              l10n::AppStrings::current().presetMismatch("resolution", "1440dpi"));

    // Without options there is nothing to compare the settings with, so the mismatch line goes and
    // the options message takes over, although the resolution is still 1440dpi.
    presets.options.reset();
    presets.optionsFailure = "no options";
    settings->loadOptions();
    reload();
    EXPECT_TRUE(showing("engine_options_message"));
    EXPECT_FALSE(showing("preset_mismatch_resolution")) << "no options, no mismatches";
}

// A degraded runtime: the record is shown but takes no edits, and nothing says it is loading.
TEST_F(WorkspaceSettingsPanelTest, ADegradedRuntimeShowsTheFieldsDisabledAndNothingLoading) {
    engine.readinessCode = 4;
    // The app state reads the engine's readiness by polling, so the clock moves on by one interval
    // for it to notice. The settings model is told separately in the next statement.
    advance(models::AppState::kReadinessPollInterval);
    settings->setRuntimeReadiness(ffi::RuntimeReadiness::degraded);
    test::processEvents();
    EXPECT_FALSE(showing("engine_options_message"));
    EXPECT_FALSE(find("page_height_field")->isEnabled());
    panel->setCategory(WorkspaceSettingsCategory::white);
    EXPECT_FALSE(find("section_process")->isEnabled());

    // Only the settings model hears of the recovery; the fake engine's code stays as it was. The
    // section opens all the same, so it follows the model's readiness.
    settings->setRuntimeReadiness(ffi::RuntimeReadiness::ready);
    test::processEvents();
    EXPECT_TRUE(find("section_process")->isEnabled());
}

TEST_F(WorkspaceSettingsPanelTest, TheRemapBannerTakesThePlaceOfTheMessagesAndTheWhiteFields) {
    int reloads = 0;
    panel->setOnReloadForProjectReplacement([&] { ++reloads; });
    model.remapRequired = true;
    model.remapReason = "  printer gone  ";
    // The revision rises together with the flag, and noteProjectChanged() makes the state look at
    // the project again. The reason is padded with blanks to show that the panel trims it before
    // putting it on the banner's last line.
    ++model.revision;
    state->noteProjectChanged();
    test::processEvents();
    ASSERT_TRUE(showing("preset_remap_banner"));
    EXPECT_TRUE(find<QLabel>("preset_remap_text")->text().endsWith("mapping.\nprinter gone"));
    EXPECT_FALSE(showing("engine_options_message"));
    EXPECT_TRUE(showing("section_layout"));
    panel->setCategory(WorkspaceSettingsCategory::white);
    EXPECT_FALSE(showing("section_process")) << "only the banner";
    EXPECT_FALSE(showing("section_layout"));

    auto* snackBars = widgets::SnackBarHost::of(panel);
    // Runs one failed attempt. The banner must stay so that the operator can try again, and the
    // project must not be reloaded, since nothing was mapped. The clock then moves on, so the next
    // refusal's message is judged apart from this one.
    const auto refused = [&](std::function<void()> accept, const QString& text) {
        presets.acceptRemap = std::move(accept);
        press("apply_preset_remap");
        EXPECT_EQ(snackBars->currentText(), text);
        EXPECT_TRUE(showing("preset_remap_banner"));
        EXPECT_EQ(reloads, 0);
        scheduler.advance(core::Duration(5000));
    };
    refused(
        [] {
            // The repository's exception carries a reason meant for the operator, and that is
            // shown without the operation's name. Any other exception, like the "odd" one below,
            // is reported in general words and its text is kept off the screen.
            throw core::PresetRepositoryException("accept project preset remap",
                                                  "no compatible ink");
        },
        "Preset mapping failed: no compatible ink");
    refused([] { throw std::runtime_error("odd"); },
            "Preset mapping failed: An unexpected error occurred.");

    // A successful mapping clears the flag and raises the revision, as the engine's record would
    // change. The test does not announce the change this time: the press itself has to make the
    // panel look again, remove the banner and ask for one reload.
    presets.acceptRemap = [&] {
        model.remapRequired = false;
        ++model.revision;
    };
    press("apply_preset_remap");
    EXPECT_FALSE(showing("preset_remap_banner"));
    EXPECT_TRUE(showing("section_process"));
    EXPECT_EQ(reloads, 1);
}

}  // namespace

// An X or Y that would put the image off the page is held at the page's edge as the operator
// leaves the field, and the panel says so; a position on the page is taken as typed, silently.
TEST_F(WorkspaceSettingsPanelTest, APositionOffThePageIsHeldAtItsEdgeAndSaysSo) {
    reload();
    QSignalSpy said(widgets::SnackBarHost::of(&window), &widgets::SnackBarHost::shown);
    struct Case {
        const char* field;
        const char* typed;
        QString shown;
        bool told;
    };
    // The edge is the page less the image: 300 - 100 = 200 for X and 500 - 50 = 450 for Y. The
    // last row lies within the page and goes in unchanged, so it must bring no message.
    const Case cases[] = {
        {"image_x", "500", "200.0", true},
        {"image_y", "460", "450.0", true},
        {"image_x", "12.5", "12.5", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        // The last word has gone, so a second one of the same text shows again.
        scheduler.advance(vesk::core::Duration(60000));
        test::processEvents();
        // The spy keeps the messages of earlier rows, so each row compares with the count it
        // started from.
        const qsizetype before = said.size();
        enter(c.field, c.typed);
        EXPECT_EQ(fieldText(c.field), c.shown) << "at once, not after the next rebuild";
        ASSERT_EQ(said.size(), before + (c.told ? 1 : 0));
        if (c.told) {
            EXPECT_EQ(test::lastArgument<QString>(said), "The image was kept on the page.");
        }
    }
    // X holds the last row's value and Y the clamped one from the row before it: the edge went
    // into the record as well as the field, and editing one position left the other alone.
    EXPECT_DOUBLE_EQ(stored().imageXMM, 12.5);
    EXPECT_DOUBLE_EQ(stored().imageYMM, 450);
}
