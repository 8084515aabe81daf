// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The wizard's dialog over its view model, the bridge and the fake engine's driver catalogue.
#include "features/setup/printer_setup_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

#include "features/setup/logic/printer_setup_view_model.h"
#include "features/setup/printer_setup_flow.h"
#include "features/setup/quality_grid.h"
#include "features/setup/setup_row.h"
#include "features/setup/step_indicator.h"
#include "ffi_test_support.h"
#include "model_engine.h"
#include "models/ffi_preset_repository.h"
#include "models/print_settings_model.h"
#include "setup_engine.h"
#include "support/widget_test.h"
#include "widgets/button.h"
#include "widgets/theme.h"
#include "widgets/themed_label.h"

using namespace vesk;
using setup::PrinterSetupDialog;
using setup::PrinterSetupViewModel;
using Step = setup::PrinterSetupStep;
using test::findByName;

namespace {

// Gives six channels, of which 4, 5 and 6 (counted from 1) may be remapped, one compatible ink and
// one that is not, and seven qualities. The tests rely on these numbers: channel 1 is locked,
// channel 4 is open, and quality 7 is the one that cannot be chosen.
test::SetupDriver filmDriver() {
    test::SetupDriver driver;
    driver.id = "film-a";
    driver.name = "Film A";
    driver.printerClass = "vesk_original";
    driver.channels = {"C", "M", "Y", "K", "W", "W"};
    driver.editableChannels = {4, 5, 6};
    // A bare id, while the refs below carry the system: prefix. The dialog has to match the two,
    // so q-2 here means that system:q-2 is preselected once an ink is chosen.
    driver.defaultQualityId = "q-2";
    driver.inks = {{"system:ink-std", "Standard film ink", "CMYK and white", "", "", 0, true},
                   {"system:ink-old", "Old ink", "Not for this printer", "", "", 0, false}};
    for (int i = 1; i <= 7; ++i) {
        const std::string ref = "system:q-" + std::to_string(i);
        // The last value is the compatible flag: true for 1 to 6 and false for 7.
        driver.qualities.push_back({ref, "Quality " + std::to_string(i), "", "", "", 0, i != 7});
        // Odd numbers get 720x1440 and even ones 1440x1440, so quality 7 must show 720x1440 in its
        // detail text.
        driver.resolutions[ref] = i % 2 ? "720x1440" : "1440x1440";
    }
    return driver;
}

// The class custom puts this driver behind the custom printer choice instead of behind a queue. It
// is the only one of its class here, which is why the dialog is expected to show no driver menu.
test::SetupDriver tcpDriver() {
    test::SetupDriver driver;
    driver.id = "raw-tcp";
    driver.name = "Film A over TCP";
    driver.printerClass = "custom";
    driver.inks = {{"system:ink-raw", "Raw", "", "", "", 0, true}};
    driver.qualities = {{"system:q-raw", "Raw 720", "", "", "", 0, true}};
    driver.resolutions = {{"system:q-raw", "720x720"}};
    return driver;
}

// Runs the real dialog, view model and repository over a fake engine. The constructor fills the
// fake, SetUp starts the wrapper on it, and each test then calls open, or starts the whole flow
// itself, and works the widgets by object name.
class PrinterSetupDialogTest : public test::WrapperTest {
protected:
    PrinterSetupDialogTest() {
        presets.scheduler = &scheduler;
        // The preset functions must be defined before SetUp creates the engine through them, and
        // the catalogue is built on top of them, hence this order in the constructor.
        engine.define(test::presetSymbols());
        catalogue.emplace(engine, presets);
        catalogue->setDrivers({filmDriver(), tcpDriver()});
        // The three queues differ in what the queue step shows: studio has a location and the flag
        // that appears as a star, annex has neither, and taken is already bound to a printer.
        presets.queues = {
            {"cups://studio", "Studio film printer", "Film A", "driver:film-a", "Shelf 2", true},
            {"cups://annex", "Annex", "Film A", "driver:film-a", "", false},
            {"cups://taken", "Front desk", "Film A", "driver:film-a", "", false, true},
        };
    }

    void SetUp() override { initializeAndCreate(); }
    // The dialog goes before the model it displays, and the model before the catalogue that
    // answers it. The events run in between let deferred deletions finish while the model is still
    // alive.
    void TearDown() override {
        test::hideWindows();
        dialog.reset();
        test::processEvents();
        model.reset();
        catalogue.reset();
        // The theme is global to the process, so a test that ended in the dark one would otherwise
        // colour the next test.
        widgets::Theme::apply(widgets::Theme::standard(widgets::Brightness::light));
        WrapperTest::TearDown();
    }

    // Loads the model before the dialog sees it, then shows the dialog and lets the layout settle,
    // so that sizes and positions can be read at once. A second call replaces both objects, which
    // leaves references from the earlier call dangling.
    PrinterSetupDialog& open(bool required, QSize size = {820, 620}) {
        model = std::make_unique<PrinterSetupViewModel>(scheduler, repository, required);
        model->load();
        dialog = std::make_unique<PrinterSetupDialog>(scheduler);
        dialog->setModel(model.get());
        dialog->resize(size);
        dialog->show();
        test::processEvents();
        return *dialog;
    }

    template <typename T = QWidget>
    T* find(const QString& name) const {
        return findByName<T>(dialog.get(), name);
    }

    // The assertion ends only this helper, not the test that called it. A missing control is
    // therefore reported by name here, and the test goes on to its next line.
    void press(const QString& name) {
        QWidget* control = find(name);
        ASSERT_NE(control, nullptr) << name.toStdString();
        test::click(control);
        test::processEvents();
    }

    // Selects the old text first so that the keys replace it. The keys arrive one at a time, so
    // the model also sees each partial value: 65536 passes through 6, 65, 655 and 6553.
    void type(const QString& field, const QString& text) {
        auto* edit = find<QLineEdit>(field);
        ASSERT_NE(edit, nullptr) << field.toStdString();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        test::processEvents();
    }

    // The primary button is called setup_finish on the last step and setup_next before it, so the
    // absence of the second name leads to the first.
    bool primaryEnabled() const {
        auto* next = find<QPushButton>("setup_next");
        return next != nullptr ? next->isEnabled() : find<QPushButton>("setup_finish")->isEnabled();
    }

    void snapshot(const QString& name) { test::saveSnapshot(*dialog, name); }

    // The settings functions the print settings model reads when it reloads.
    test::ModelEngine modelEngine{engine};
    test::PresetEngine presets;
    // Optional because it can only be built in the constructor body, after the preset symbols
    // exist. It is declared after the presets it refers to, so it is also destroyed before them.
    std::optional<test::SetupEngine> catalogue;
    models::FfiPresetRepository repository{models::RipPresetGateway(*wrapper), *wrapper};
    std::unique_ptr<PrinterSetupViewModel> model;
    // Declared after the model, so that even without TearDown the dialog would be destroyed first.
    std::unique_ptr<PrinterSetupDialog> dialog;
};

// Walks the required setup forward, back and out by Cancel, then opens the optional one, where
// Escape is enough to leave.
TEST_F(PrinterSetupDialogTest, RequiredModeStartsWithTheWelcomeAndOnlyCancelCloses) {
    PrinterSetupDialog& d = open(true);
    EXPECT_NE(find("setup_welcome_step"), nullptr);
    EXPECT_FALSE(find("setup_back")->isVisible());
    EXPECT_EQ(find<QPushButton>("setup_next")->text(), "Start");
    QTest::keyClick(&d, Qt::Key_Escape);
    d.close();
    test::processEvents();
    EXPECT_TRUE(d.isVisible()) << "Escape and the close request leave the required setup open";

    press("setup_next");
    EXPECT_NE(find("setup_queue_step"), nullptr);
    EXPECT_TRUE(find("setup_back")->isVisible());
    press("setup_back");
    EXPECT_NE(find("setup_welcome_step"), nullptr);
    // Cancel is the way out that the required mode does allow, and it must give the Rejected
    // result, not merely hide the dialog.
    press("setup_cancel");
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);

    // The optional setup starts at the queues, without Back, and Escape cancels it.
    PrinterSetupDialog& optional = open(false);
    // The queue step comes first here, so there is nothing for Back to return to.
    EXPECT_NE(find("setup_queue_step"), nullptr);
    EXPECT_FALSE(find("setup_back")->isVisible());
    QTest::keyClick(&optional, Qt::Key_Escape);
    EXPECT_FALSE(optional.isVisible());
}

TEST_F(PrinterSetupDialogTest, TheQueueStepListsBoundQueuesLastAndTheNameOfASingleChoice) {
    open(false);
    snapshot("setup-queue");
    const QStringList order = {"setup_queue_cups://studio", "setup_queue_cups://annex",
                               "setup_queue_cups://taken"};
    QList<int> tops;
    for (const QString& name : order) {
        ASSERT_NE(find(name), nullptr) << name.toStdString();
        // Each row's position is mapped to the dialog, since rows in different parents have local
        // positions that cannot be compared.
        tops.append(find(name)->mapTo(dialog.get(), QPoint()).y());
    }
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));
    EXPECT_FALSE(find("setup_queue_cups://taken")->isEnabled());
    // A bound queue has no checkbox at all, not just a disabled one; the label takes its place.
    EXPECT_EQ(find("setup_queue_cups://taken")->findChild<QCheckBox*>(), nullptr);
    EXPECT_EQ(find<QLabel>("setup_queue_already_added")->text(), "Already added");
    EXPECT_EQ(find("setup_queue_cups://studio")->findChild<QLabel*>("setup_queue_detail")->text(),
              "Shelf 2 · ★");
    // Nothing is chosen yet, so the wizard cannot go on.
    EXPECT_FALSE(primaryEnabled());

    // One chosen queue brings up the name field, filled from the queue's own description, while
    // the address fields stay hidden because they belong to the custom printer.
    press("setup_queue_check_cups://studio");
    EXPECT_TRUE(find<QCheckBox>("setup_queue_check_cups://studio")->isChecked());
    EXPECT_TRUE(find("setup_instance_name")->isVisible());
    EXPECT_FALSE(find("setup_tcp_host")->isVisible());
    EXPECT_EQ(find<QLineEdit>("setup_instance_name")->text(), "Studio film printer");
    EXPECT_TRUE(primaryEnabled());
    // The text goes to the model and must survive the refresh that follows. A field rewritten from
    // the queue's description would lose what was typed.
    type("setup_instance_name", "Film line 1");
    EXPECT_EQ(model->instanceName(), "Film line 1");
    EXPECT_EQ(find<QLineEdit>("setup_instance_name")->text(), "Film line 1");

    press("setup_queue_cups://annex");  // the row itself toggles too
    EXPECT_EQ(model->selectedQueueNames(), QStringList({"cups://studio", "cups://annex"}));
    EXPECT_FALSE(find("setup_instance_name")->isVisible()) << "no single name for two printers";
    snapshot("setup-queue-two-selected");

    // Only a bound queue matches: its row stays, with the note that it was added already.
    type("setup_search", "DESK");
    // The search ignores case: DESK finds Front desk, while studio has no match and its row is
    // removed.
    EXPECT_FALSE(find("setup_queue_cups://studio"));
    EXPECT_TRUE(find("setup_queue_cups://taken")->isVisible());
    EXPECT_TRUE(find("setup_queue_already_added_note")->isVisible());
    type("setup_search", "nothing like it");
    EXPECT_EQ(find<QLabel>("setup_queue_empty")->text(), "No printers match your search.");
}

// Covers how the port text is read, which values let the wizard go on, and the way back from the
// custom printer to the queues.
TEST_F(PrinterSetupDialogTest, TheCustomPrinterTakesItsEndpointFromTheFields) {
    open(false);
    press("setup_custom_tcp");
    auto* system = find<QAbstractButton>("setup_system_queue");
    auto* direct = find<QAbstractButton>("setup_direct");
    // The custom printer is neither of the two segments, so both have to be unchecked while it is
    // selected.
    EXPECT_FALSE(system->isChecked());
    EXPECT_FALSE(direct->isChecked());
    EXPECT_TRUE(find("setup_tcp_host")->isVisible());
    EXPECT_EQ(find<QLineEdit>("setup_tcp_host")->text(), "127.0.0.1");
    EXPECT_EQ(find<QLineEdit>("setup_tcp_port")->text(), "9100");
    EXPECT_FALSE(find("setup_custom_driver")->isVisible()) << "one custom driver, no menu";
    snapshot("setup-queue-custom");

    // Holds the text typed, the number the model must read from it, and whether Next is then
    // enabled.
    struct Case {
        QString port;
        std::int64_t read;
        bool next;
    };
    // 65535 is the highest port and 65536 the first one too many; blanks around a number are
    // dropped and text without a number reads as 0. The last value is 2 to the power of 32 plus 1,
    // which would wrap to the valid port 1 if it were cut to 32 bits.
    for (const Case& c :
         {Case{"65536", 65536, false}, Case{"65535", 65535, true}, Case{"  9101 ", 9101, true},
          Case{"abc", 0, false}, Case{"4294967297", 4294967297LL, false}}) {
        type("setup_tcp_port", c.port);
        EXPECT_EQ(model->tcpPort(), c.read) << c.port.toStdString();
        EXPECT_EQ(primaryEnabled(), c.next) << c.port.toStdString();
        EXPECT_EQ(find<QLineEdit>("setup_tcp_port")->text(), c.port) << "typing is never replaced";
    }
    // Puts back a valid port, so that the blank host alone must be what disables Next.
    type("setup_tcp_port", "9100");
    type("setup_tcp_host", " ");
    EXPECT_FALSE(primaryEnabled());

    // Either segment goes back to choosing queues, and the fields take the model's values again.
    press("setup_direct");
    EXPECT_TRUE(direct->isChecked());
    EXPECT_FALSE(model->customDriverRef().has_value());
    EXPECT_FALSE(find("setup_tcp_host")->isVisible());
}

// Two printers are set up and the second creation fails. The one that exists fixes the choice of
// queues, but the channel mapping must stay open to correction before another try.
TEST_F(PrinterSetupDialogTest, AfterAPrinterWasCreatedOnlyTheSetOfPrintersIsFrozen) {
    open(false);
    press("setup_queue_check_cups://studio");
    press("setup_queue_check_cups://annex");
    // Each printer has its own remap and ink step. The first Next of the first turn leaves the
    // queue step; in the second turn it leaves the ink step of the first printer.
    for (int i = 0; i < 2; ++i) {
        press("setup_next");  // to remap
        press("setup_next");  // to ink
        press("setup_ink_system:ink-std");
    }
    press("setup_next");
    ASSERT_NE(find("setup_finish_step"), nullptr);
    EXPECT_EQ(find<QLabel>("setup_finish_count")->text(), "Added 2 printers");
    // The first creation succeeds and the second is refused, which leaves the wizard with one
    // printer made and one to go.
    catalogue->creationsAllowed = 1;
    press("setup_finish");
    EXPECT_TRUE(dialog->isVisible()) << "a failed finish stays open";
    EXPECT_EQ(find<QLabel>("setup_error")->text(), "Could not create printer: disk full");
    snapshot("setup-finish-failed");

    press("setup_back");  // ink 2
    press("setup_back");  // remap 2
    auto* channel = find<QComboBox>("setup_channel_mapping_select_4");
    ASSERT_NE(channel, nullptr);
    EXPECT_TRUE(channel->isEnabled());
    EXPECT_FALSE(find("setup_channel_mapping_select_1")->isEnabled()) << "a locked channel";
    // Empties the box without emitting activated, so the text Off checked below must come from the
    // dialog showing the model's value again.
    channel->setCurrentIndex(-1);
    channel->activated(5);  // "Off"
    test::processEvents();
    // The widget names count channels from 1 and the mapping counts from 0, so select_4 changes
    // the entry at index 3.
    EXPECT_EQ(model->channelMapping().at(3), "Off");
    EXPECT_EQ(channel->currentText(), "Off");
    // Three steps back from the second remap: the ink and the remap of the first printer, then the
    // queues.
    press("setup_back");
    press("setup_back");
    press("setup_back");
    ASSERT_NE(find("setup_queue_step"), nullptr);
    // The controls that would change the set of printers are disabled, yet Next stays enabled so
    // that the user can return to Finish.
    EXPECT_FALSE(find("setup_queue_check_cups://studio")->isEnabled());
    EXPECT_FALSE(find("setup_custom_tcp")->isEnabled());
    EXPECT_FALSE(find("setup_system_queue")->isEnabled());
    EXPECT_TRUE(primaryEnabled());
}

// First checks how the choice of an ink loads its qualities, then measures the cards at three
// dialog widths.
TEST_F(PrinterSetupDialogTest, QualityCardsFlowIntoThreeTwoOrOneColumns) {
    open(false);
    press("setup_queue_check_cups://studio");
    press("setup_next");
    press("setup_next");
    // A missing ink choice disables Next without an error, since nothing has failed yet.
    EXPECT_FALSE(primaryEnabled());
    EXPECT_FALSE(find("setup_error")->isVisible());

    // A quality list the engine refuses says why Next stays disabled.
    catalogue->refusedLists = {2};
    press("setup_ink_system:ink-std");
    EXPECT_FALSE(primaryEnabled());
    EXPECT_TRUE(find("setup_error")->isVisible());
    EXPECT_EQ(find<QLabel>("setup_error")->text(),
              "Could not create printer: FfiException: list refused");
    snapshot("setup-ink-quality-refused");
    // Pressing the same ink again has to ask for the list once more, so that a refused list can be
    // retried without switching to another ink.
    catalogue->refusedLists.clear();
    press("setup_ink_system:ink-std");
    EXPECT_FALSE(find("setup_error")->isVisible());
    EXPECT_TRUE(primaryEnabled());
    EXPECT_TRUE(find<setup::SetupRow>("setup_quality_system:q-2")->isSelected())
        << "the printer's default quality";
    // The press on 7 must change nothing, and the press on 5 shows that the cards do still react.
    press("setup_quality_system:q-7");  // incompatible: ignored
    press("setup_quality_system:q-5");
    EXPECT_EQ(model->selectedQualityId(), "system:q-5");
    EXPECT_EQ(find("setup_quality_system:q-7")->findChild<QLabel*>("setup_quality_detail")->text(),
              "720x1440 · Incompatible");

    struct Case {
        int dialogWidth;
        int columns;
    };
    auto* grid = find<setup::QualityGrid>("setup_quality_grid");
    ASSERT_NE(grid, nullptr);
    // The width given is the dialog's, and the grid inside is narrower. That is why a dialog of
    // 640 gives two columns although a grid of 640 has room for three.
    for (const Case c : {Case{820, 3}, Case{640, 2}, Case{420, 1}}) {
        dialog->resize(c.dialogWidth, 620);
        test::processEvents();
        snapshot(QStringLiteral("setup-ink-%1").arg(c.dialogWidth));
        const int available = grid->width();
        ASSERT_EQ(setup::QualityGrid::columnsFor(available), c.columns) << available;
        EXPECT_EQ(grid->columns(), c.columns);
        // The gaps of 12 are taken off first and the rest is shared out: a grid of 700 with three
        // columns gives (700 - 24) / 3, so 225. The division drops a fraction, hence the tolerance
        // of one pixel.
        const int expected = (available - 12 * (c.columns - 1)) / c.columns;
        EXPECT_NEAR(find("setup_quality_system:q-1")->width(), expected, 1) << c.dialogWidth;
        const QPoint first = find("setup_quality_system:q-1")->pos();
        const QPoint next = find("setup_quality_system:q-2")->pos();
        if (c.columns == 1) {
            // In one column the second card sits below the first, a card height of 72 and a gap of
            // 12 further down. With more columns it stands beside the first at the same height.
            EXPECT_EQ(next.y() - first.y(), 72 + 12);
        } else {
            EXPECT_NEAR(next.x() - first.x(), expected + 12, 1);
            EXPECT_EQ(next.y(), first.y());
        }
    }
    // Both limits are inclusive: 640 is the smallest width for three columns and 420 the smallest
    // for two.
    EXPECT_EQ(setup::QualityGrid::columnsFor(640), 3);
    EXPECT_EQ(setup::QualityGrid::columnsFor(639), 2);
    EXPECT_EQ(setup::QualityGrid::columnsFor(420), 2);
    EXPECT_EQ(setup::QualityGrid::columnsFor(419), 1);
}

// Paints the indicator straight into an image, without a dialog, and samples single pixels. Step 2
// counts from 0, so the third bar is the current one.
TEST_F(PrinterSetupDialogTest, TheStepIndicatorLightsTheStepsUpToTheCurrentOne) {
    QImage image(200, 10, QImage::Format_ARGB32);
    // The background starts transparent, so an alpha of 0 proves that nothing was painted there.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    setup::StepIndicator::paint(painter, image.rect(), 2);
    painter.end();
    const widgets::Theme& theme = widgets::Theme::current();
    // Bars: 10, 10, 28 (current), 10, 10, six apart.
    const auto at = [&](int x) { return QColor::fromRgba(image.pixel(x, 5)); };
    // The bars start at 0, 16, 32, 66 and 82. The samples hit the middle of the first, the current
    // and the fourth bar, and x = 63 lies in the gap from 60 to 65.
    EXPECT_TRUE(test::nearColor(at(5), theme.color(widgets::ColorRole::primary)));
    EXPECT_TRUE(test::nearColor(at(32 + 14), theme.color(widgets::ColorRole::primary)));
    EXPECT_TRUE(test::nearColor(at(66 + 5), theme.color(widgets::ColorRole::outlineVariant)));
    EXPECT_EQ(at(63).alpha(), 0) << "the gap after the current bar";
}

// Goes through the five steps in two themes and at three widths, saving a picture of each and
// checking the surface and title colours against the current theme.
TEST_F(PrinterSetupDialogTest, EveryStepPaintsInTheThemeOfTheMoment) {
    for (const auto brightness : {widgets::Brightness::light, widgets::Brightness::dark}) {
        widgets::Theme::apply(widgets::Theme::standard(brightness));
        const QString mode = brightness == widgets::Brightness::light ? "light" : "dark";
        for (const int width : {820, 640, 420}) {
            open(true, {width, 620});
            // The pixel three rows above the bottom edge, halfway across, lies on the bare dialog
            // surface, so its colour tells whether the background follows the theme.
            const auto look = [&](const QString& step) {
                test::processEvents();
                snapshot(QStringLiteral("setup-%1-%2-%3").arg(step, mode).arg(width));
                const QImage image = test::grabImage(*dialog);
                EXPECT_TRUE(test::nearColor(
                    QColor::fromRgba(image.pixel(image.width() / 2, image.height() - 3)),
                    widgets::Theme::current().color(widgets::ColorRole::surfaceContainerHigh)))
                    << step.toStdString() << " " << mode.toStdString();
                auto* title = find<QLabel>("setup_title");
                EXPECT_EQ(title->palette().color(QPalette::WindowText),
                          widgets::Theme::current().color(widgets::ColorRole::onSurface));
            };
            look("welcome");
            press("setup_next");
            look("queue");
            press("setup_queue_check_cups://studio");
            press("setup_next");
            look("remap");
            press("setup_next");
            press("setup_ink_system:ink-std");
            look("ink");
            press("setup_next");
            look("finish");
            // A theme chosen while the dialog is open reaches what it shows.
            widgets::Theme::apply(widgets::Theme::standard(brightness == widgets::Brightness::light
                                                               ? widgets::Brightness::dark
                                                               : widgets::Brightness::light));
            test::processEvents();
            EXPECT_EQ(find<QLabel>("setup_finish_title")->palette().color(QPalette::WindowText),
                      widgets::Theme::current().color(widgets::ColorRole::onSurface));
            // Puts back the theme of this round, since the next width opens under the same
            // brightness.
            widgets::Theme::apply(widgets::Theme::standard(brightness));
        }
    }
}

// Space picks the row that has the focus, so the focus must show on every row, chosen or not,
// in both themes; a hover tint alone is all but invisible.
TEST_F(PrinterSetupDialogTest, TheRowsShowTheFocusInBothThemes) {
    for (const auto brightness : {widgets::Brightness::light, widgets::Brightness::dark}) {
        widgets::Theme::apply(widgets::Theme::standard(brightness));
        open(false);
        // Qt gives keyboard focus to a widget only in the active window, so without this the rows
        // would have no focus to show.
        QApplication::setActiveWindow(dialog.get());
        press("setup_queue_check_cups://studio");
        press("setup_next");
        press("setup_next");
        press("setup_ink_system:ink-std");
        const QList<setup::SetupRow*> rows = dialog->findChildren<setup::SetupRow*>();
        // Keeps the loop below from passing merely because no rows were found.
        ASSERT_GE(rows.size(), 2);
        for (setup::SetupRow* row : rows) {
            // The search also returns rows that are hidden or disabled, and those cannot take the
            // focus.
            if (row->isVisible() && row->isEnabled()) {
                // Twice the row's width is what a line one pixel thick along the top and bottom
                // edges would cover; a row 300 wide needs 600 changed pixels.
                EXPECT_GE(test::focusPixels(*row), 2 * row->width())
                    << row->objectName().toStdString()
                    << (brightness == widgets::Brightness::dark ? " dark" : " light");
            }
        }
    }
    widgets::Theme::apply(widgets::Theme::standard(widgets::Brightness::light));
}

// Runs the complete flow three times. Whether the settings reload depends on a printer having been
// created, not on the answer: the partial finish returns false and still reloads once.
TEST_F(PrinterSetupDialogTest, TheFlowReloadsSettingsWheneverAPrinterWasCreated) {
    struct Case {
        const char* name;
        int creationsAllowed;
        bool finishBeforeCancel;
        bool answer;
        int reloads;
    };
    const std::vector<Case> cases = {
        {"cancelled at once", 10, false, false, 0},
        {"cancelled after a partial finish", 1, true, false, 1},
        {"finished", 10, true, true, 1},
    };
    // Large enough for the wizard to take its full 820 by 620.
    QWidget window;
    window.resize(1000, 760);
    window.show();
    for (const Case& c : cases) {
        catalogue->creationsAllowed = c.creationsAllowed;
        catalogue->createdRefs.clear();
        // The partial finish creates the studio printer, so its queue must be freed before the
        // next case can choose it. Annex needs no reset, since the case that creates both is the
        // last.
        presets.queues[0].bound = false;
        models::PrintSettingsModel settings(scheduler, *wrapper, repository);
        // Each reload reads the option lists afresh.
        const int reads = engine.calls["rip_controller_get_resolution_options"];
        int refreshes = 0;
        const auto outcome = test::start(setup::showPrinterSetup(
            &window, scheduler, repository, &settings, false, [&] { ++refreshes; }));
        test::processEvents();
        // The flow deletes its dialog when it ends, so a plain pointer would dangle by the time it
        // is tested below.
        const QPointer<PrinterSetupDialog> shown =
            test::findInWindows<PrinterSetupDialog>("setup_dialog");
        ASSERT_NE(shown, nullptr) << c.name;
        EXPECT_EQ(shown->size(), QSize(820, 620)) << "as large as it may be in a large window";
        // Drives the model directly to reach the finish step quickly. The flow disposes of the
        // model when it ends, so this reference must not be used after the closing click.
        PrinterSetupViewModel& vm = *shown->model();
        vm.toggleQueue("cups://studio");
        vm.toggleQueue("cups://annex");
        for (int i = 0; i < 2; ++i) {
            vm.next();
            vm.next();
            vm.selectInk("system:ink-std");
        }
        vm.next();
        if (c.finishBeforeCancel) {
            test::click(shown->findChild<QWidget*>("setup_finish"));
            test::processEvents();
        }
        // A successful finish has closed the dialog by now, while a failed one leaves it open and
        // needs Cancel to end the flow.
        if (shown && shown->isVisible()) {
            test::click(shown->findChild<QWidget*>("setup_cancel"));
        }
        test::processEvents();
        ASSERT_TRUE(outcome->done) << c.name;
        EXPECT_EQ(*outcome->value, c.answer) << c.name;
        EXPECT_EQ(engine.calls["rip_controller_get_resolution_options"] - reads, c.reloads)
            << c.name;
        // The callback runs once in each case, even when nothing was created.
        EXPECT_EQ(refreshes, 1) << c.name;
        EXPECT_EQ(scheduler.pendingCount(), 0u) << "the model was disposed: " << c.name;
    }
}

// ASan reads the freed model if a step outlives it: a language change the window posts while
// the wizard finishes reaches the dialog after the flow dropped the model, before the dialog's
// deferred deletion; and a dialog may lose its model without being told.
TEST_F(PrinterSetupDialogTest, ALanguageChangeAfterTheModelWentReadsNothingOfIt) {
    QWidget window;
    window.resize(1000, 760);
    window.show();
    const auto outcome =
        test::start(setup::showPrinterSetup(&window, scheduler, repository, nullptr, false, {}));
    test::processEvents();
    const QPointer<PrinterSetupDialog> shown =
        test::findInWindows<PrinterSetupDialog>("setup_dialog");
    ASSERT_NE(shown, nullptr);
    PrinterSetupViewModel& vm = *shown->model();
    vm.toggleQueue("cups://studio");
    vm.next();
    vm.next();
    vm.selectInk("system:ink-std");
    vm.next();
    ASSERT_NE(shown->findChild<QWidget*>("setup_finish_step"), nullptr);
    // Pressed without running the event loop, so the language change queues behind the flow.
    shown->findChild<QPushButton*>("setup_finish")->click();
    // The event queue takes ownership of a posted event, so it has to be allocated with new.
    QCoreApplication::postEvent(shown, new QEvent(QEvent::LanguageChange));
    test::processEvents();
    ASSERT_TRUE(outcome->done);
    EXPECT_TRUE(*outcome->value);
    // The pending language change was delivered without trouble and the deferred deletion has run
    // as well.
    EXPECT_EQ(shown, nullptr);

    // The second half has no flow: the fixture's model is destroyed while the dialog is still open
    // and has not been told.
    PrinterSetupDialog& left = open(false);
    ASSERT_NE(left.stepView(), nullptr);
    model.reset();
    QEvent change(QEvent::LanguageChange);
    // sendEvent delivers at once and does not take ownership, so an event on the stack is enough
    // here.
    QCoreApplication::sendEvent(&left, &change);
    // The dialog has to drop its step view instead of rebuilding it from a model that is gone.
    EXPECT_EQ(left.stepView(), nullptr);
}

// A click beside the wizard puts the optional one away as a Cancel; the required one stays.
TEST_F(PrinterSetupDialogTest, AClickBesideTheWizardCancelsOnlyTheOptionalOne) {
    QWidget window;
    window.resize(1000, 760);
    window.show();
    for (const bool required : {false, true}) {
        int refreshes = 0;
        const auto outcome = test::start(setup::showPrinterSetup(
            &window, scheduler, repository, nullptr, required, [&] { ++refreshes; }));
        test::processEvents();
        const QPointer<PrinterSetupDialog> shown =
            test::findInWindows<PrinterSetupDialog>("setup_dialog");
        ASSERT_NE(shown, nullptr);
        // The wizard covers 820 by 620 of a window of 1000 by 760, so the point near the corner
        // lies outside it.
        test::click(&window, QPoint(4, 4));
        test::processEvents();
        if (required) {
            EXPECT_FALSE(outcome->done);
            ASSERT_TRUE(shown && shown->isVisible());
            // Ends the required flow by its own button, so that both rounds reach the same checks
            // with a finished outcome.
            test::click(shown->findChild<QWidget*>("setup_cancel"));
            test::processEvents();
        }
        ASSERT_TRUE(outcome->done) << required;
        EXPECT_FALSE(*outcome->value) << required;
        EXPECT_EQ(refreshes, 1) << required;
    }
}

}  // namespace
