// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The first start: the built engine with fresh folders asks for a printer, the wizard opens in
// required mode over a window, and a raw TCP printer on this machine becomes the workspace's.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include "built_engine_test.h"
#include "features/setup/logic/printer_setup_at_start.h"
#include "features/setup/printer_setup_dialog.h"
#include "features/setup/printer_setup_flow.h"
#include "models/ffi_preset_repository.h"
#include "models/print_settings_model.h"
#include "support/widget_test.h"

using namespace vesk;
using ffi::RuntimeReadiness;
using setup::PrinterSetupAtStart;

namespace {

// A new gate answers a list of reports in order. The second case shows that a ready report with
// nothing required does not use up the one yes: false for ready, false for degraded, true at the
// return to ready, then false again.
TEST(PrinterSetupAtStartTest, TheFirstReadyReportDecidesOnceForTheRun) {
    struct Case {
        const char* name;
        std::vector<std::pair<RuntimeReadiness, bool>> reports;  // readiness, setup required
        std::vector<bool> shown;
    };
    const std::vector<Case> cases = {
        {"required at the first ready report",
         {{RuntimeReadiness::loadingSettings, true},
          {RuntimeReadiness::loadingDriverCatalog, true},
          {RuntimeReadiness::ready, true},
          {RuntimeReadiness::ready, true}},
         {false, false, true, false}},
        {"not required then, required at a later return to ready",
         {{RuntimeReadiness::ready, false},
          {RuntimeReadiness::degraded, true},
          {RuntimeReadiness::ready, true},
          {RuntimeReadiness::ready, true}},
         {false, false, true, false}},
        {"a degraded start asks nothing until ready",
         {{RuntimeReadiness::degraded, true}, {RuntimeReadiness::ready, true}},
         {false, true}},
    };
    for (const Case& c : cases) {
        // The gate remembers that it has said yes, so sharing one between cases would spoil the
        // later ones.
        PrinterSetupAtStart gate;
        std::vector<bool> shown;
        for (const auto& [readiness, required] : c.reports) {
            shown.push_back(gate.shouldShow(readiness, required));
        }
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}

class PrinterSetupStartTest : public test::BuiltEngineTest {
protected:
    // The dialog was given a plain pointer to the settings, so windows are hidden before the
    // settings go. The settings in turn use the wrapper and scheduler, so they go before the base
    // class tears down.
    void TearDown() override {
        test::hideWindows();
        settings.reset();
        BuiltEngineTest::TearDown();
    }

    // Gives null when no child has both this name and this type, so callers that dereference the
    // result rely on the widget being there.
    template <typename T = QWidget>
    static T* find(const QWidget* dialog, const QString& name) {
        return dialog->findChild<T*>(name);
    }

    // The ASSERT macros need a void function, and a failure in them ends this helper while the
    // calling test goes on with its next line.
    static void press(QWidget* dialog, const QString& name) {
        QWidget* control = find(dialog, name);
        ASSERT_NE(control, nullptr) << name.toStdString();
        // Steps enable their buttons once the engine has answered, which takes longer on a
        // loaded machine.
        ASSERT_TRUE(QTest::qWaitFor([&] { return control->isEnabled(); }, 20000))
            << name.toStdString();
        test::click(control);
        test::processEvents();
    }

    models::FfiPresetRepository repository{models::RipPresetGateway(*wrapper), *wrapper};
    // Optional because the test builds it after createReady(), while the repository is already
    // built with the fixture.
    std::optional<models::PrintSettingsModel> settings;
};

TEST_F(PrinterSetupStartTest, TheFirstStartAsksForAPrinterAndTheWorkspaceGetsTheTcpPrinter) {
    initialize();
    createReady();
    settings.emplace(scheduler, *wrapper, repository);
    settings->loadOptions();
    PrinterSetupAtStart gate;
    // This uses up the gate's one yes, which the last check of the test depends on.
    ASSERT_TRUE(gate.shouldShow(wrapper->runtimeReadiness(), settings->printerSetupRequired()));

    QWidget window;
    window.resize(1180, 720);
    window.show();
    int refreshes = 0;
    // The call returns while the dialog is still open. The outcome is polled further down, after
    // the test has pressed its way through the steps.
    const auto outcome = test::start(setup::showPrinterSetup(
        &window, scheduler, repository, &*settings, true, [&] { ++refreshes; }));
    test::processEvents();
    // A QPointer turns null if the dialog is deleted, so the check after Escape can tell a closed
    // dialog without touching freed memory.
    const QPointer<setup::PrinterSetupDialog> dialog =
        test::findInWindows<setup::PrinterSetupDialog>("setup_dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(find<QLabel>(dialog, "setup_title")->text(), "Add Printer");
    EXPECT_NE(find(dialog, "setup_welcome_step"), nullptr);
    test::saveSnapshot(*dialog, "setup-first-start");
    QTest::keyClick(dialog, Qt::Key_Escape);
    test::processEvents();
    ASSERT_TRUE(dialog && dialog->isVisible()) << "the required setup stays";

    press(dialog, "setup_next");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->model()->queueLoading(); }, 20000));
    press(dialog, "setup_custom_tcp");
    EXPECT_EQ(find<QLineEdit>(dialog, "setup_tcp_host")->text(), "127.0.0.1");
    auto* port = find<QLineEdit>(dialog, "setup_tcp_port");
    // Without the selection the typed digits would be added to the port already in the field
    // instead of replacing it.
    port->selectAll();
    QTest::keyClicks(port, "9101");
    test::processEvents();
    press(dialog, "setup_next");  // remap
    press(dialog, "setup_next");  // ink
    // The built engine decides the ink refs, so the test asks the model for them and looks for the
    // first compatible one. The local list keeps the iterator valid while the buttons are pressed.
    const QList<records::InkPreset> inks = dialog->model()->inks();
    const auto ink =
        std::find_if(inks.begin(), inks.end(), [](const auto& i) { return i.compatible; });
    ASSERT_NE(ink, inks.end());
    press(dialog, "setup_ink_" + ink->ref);
    press(dialog, "setup_next");
    press(dialog, "setup_finish");
    ASSERT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 20000));
    EXPECT_TRUE(*outcome->value);
    EXPECT_EQ(refreshes, 1);

    // The result is read back through the repository rather than from the dialog, which proves
    // that the printer was stored and made the workspace's own.
    const records::WorkspacePresetLocalState local = repository.workspaceLocalState();
    ASSERT_TRUE(local.printerRef.has_value());
    const auto printer = std::get<records::PrinterPresetEditorDraft>(
        repository.editorDraft(records::PresetKind::printer, *local.printerRef));
    EXPECT_EQ(printer.tcpHost, "127.0.0.1");
    EXPECT_EQ(printer.tcpPort, 9101);
    EXPECT_EQ(printer.printerClass, "custom");
    EXPECT_FALSE(settings->printerSetupRequired()) << "the reload saw the new printer";
    // True is passed by hand although the settings no longer ask for a printer, so the refusal can
    // come only from the gate's own memory.
    EXPECT_FALSE(gate.shouldShow(RuntimeReadiness::ready, true)) << "once per run";
}

}  // namespace
