// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The editors of the stand-in engine's presets drawn in both themes; with VESK_WIDGET_SNAPSHOTS
// set, each lands there as a picture to look at.
#include <QApplication>
#include <QScrollBar>

#include "built_engine_test.h"
#include "features/presets/logic/preset_editor_view_model.h"
#include "features/presets/preset_editor_page.h"
#include "models/ffi_preset_repository.h"
#include "records/print_settings.h"
#include "support/widget_test.h"
#include "widgets/theme.h"

using namespace vesk;
using presets::PresetEditorCategory;
using presets::PresetEditorPage;
using presets::PresetEditorViewModel;
using records::PresetKind;
using records::PresetRef;

namespace {

// Puts the preset editor page on top of a built engine with a real repository. SetUp creates one
// TCP printer and selects it, so inks and qualities can be asked for it. TearDown undoes what a
// test leaves behind for the whole process, the applied theme and the open windows.
class PresetEditorSnapshotTest : public test::BuiltEngineTest {
protected:
    void SetUp() override {
        initialize();
        createReady();
        printer = PresetRef::parse(createTcpPrinter());
        repository.select(PresetKind::printer, printer);
    }

    // The theme is static state, so a test that ended in dark would colour the next one. Events
    // are processed after hiding and before the base class tears down, so work the windows left
    // queued still finds the fixture in place.
    void TearDown() override {
        widgets::Theme::apply(widgets::Theme::standard(widgets::Brightness::light));
        for (QWidget* top : QApplication::topLevelWidgets()) {
            top->hide();
        }
        test::processEvents();
        BuiltEngineTest::TearDown();
    }

    // Built together with the fixture, before SetUp runs, so the base class must have set wrapper
    // by then.
    models::FfiPresetRepository repository{models::RipPresetGateway(*wrapper), *wrapper};
    // Only a placeholder until SetUp stores the created printer.
    PresetRef printer = PresetRef::parse("driver:none");
};

TEST_F(PresetEditorSnapshotTest, EachKindInBothThemes) {
    // front() needs a filled list, so the engine must offer the new printer at least one ink and
    // one quality.
    const PresetRef ink = repository.inks(printer).front().ref;
    const PresetRef quality = repository.qualities(printer).front().ref;
    struct Case {
        const char* name;
        PresetKind kind;
        PresetRef ref;
        PresetEditorCategory category;
    };
    const std::vector<Case> cases = {
        {"printer_general", PresetKind::printer, printer, PresetEditorCategory::general},
        {"printer_hardware", PresetKind::printer, printer, PresetEditorCategory::hardware},
        {"quality", PresetKind::quality, quality, PresetEditorCategory::quality},
        {"ink", PresetKind::ink, ink, PresetEditorCategory::calibration},
    };
    for (const auto brightness : {widgets::Brightness::light, widgets::Brightness::dark}) {
        widgets::Theme::apply(widgets::Theme::standard(brightness));
        for (const Case& c : cases) {
            // A printer preset is opened without a printerRef; the other kinds need the printer
            // they are shown for. The model is declared before the page, which holds a pointer to
            // it, so the page is destroyed first.
            PresetEditorViewModel model({.repository = repository,
                                         .kind = c.kind,
                                         .ref = c.ref,
                                         .printerRef = c.kind == PresetKind::printer
                                                           ? std::nullopt
                                                           : std::optional(printer),
                                         .currentResolution = wrapper->getSettings().resolution});
            model.load();
            model.selectCategory(c.category);
            PresetEditorPage page(scheduler);
            page.resize(1180, 760);
            page.setModel(&model);
            page.show();
            // Lets the show and layout events run, otherwise the checks and the picture would see
            // an unfinished page.
            test::processEvents();
            EXPECT_TRUE(model.loaded()) << c.name;
            // The error widget is found by its object name and must exist even while hidden, since
            // the result is dereferenced.
            EXPECT_FALSE(page.findChild<QWidget*>("preset_editor_error")->isVisible()) << c.name;
            const QImage image = test::grabImage(page);
            // The sheet is the theme's surface.
            EXPECT_TRUE(
                test::nearColor(image.pixelColor(4, image.height() - 4),
                                widgets::Theme::current().color(widgets::ColorRole::surface)))
                << c.name;
            // So are the scroll bars: a light bar on the dark sheet stands out.
            for (QScrollBar* bar : page.findChildren<QScrollBar*>()) {
                // findChildren also returns bars that are not needed at this size; they are not
                // shown and have nothing to check.
                if (bar->isVisible()) {
                    const QImage shown = test::grabImage(*bar);
                    // Near the lower end, because an unscrolled vertical bar has its handle at the
                    // top.
                    const QColor groove = shown.pixelColor(shown.width() / 2, shown.height() - 20);
                    // Both sides are booleans, so this fails for a light groove in the dark theme
                    // and for a dark one in the light theme.
                    EXPECT_EQ(groove.lightnessF() < 0.5, brightness == widgets::Brightness::dark)
                        << c.name << " " << groove.name().toStdString();
                }
            }
            // The ink case in the dark theme, for example, becomes preset_editor_ink_dark.
            test::saveSnapshot(
                page, QStringLiteral("preset_editor_%1_%2")
                          .arg(c.name, brightness == widgets::Brightness::dark ? "dark" : "light"));
        }
    }
}

}  // namespace
