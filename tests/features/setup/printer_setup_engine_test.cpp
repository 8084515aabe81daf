// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The wizard against the built stand-in engine: queues of a print service on loopback, and a
// printer reached over raw TCP on this machine.
#include <gtest/gtest.h>

#include "built_engine_test.h"
#include "features/setup/logic/printer_setup_view_model.h"
#include "loopback_print_service.h"
#include "models/ffi_preset_repository.h"

using namespace vesk;
using setup::PrinterSetupViewModel;
using Step = setup::PrinterSetupStep;

namespace {

// Reduces queues to their ids, in the order given, so that a list can be compared in one line.
QStringList ids(const QList<records::SupportedPrinterQueue>& queues) {
    QStringList list;
    for (const auto& queue : queues) {
        list.append(queue.id);
    }
    return list;
}

// Each test starts the engine itself, because a print service has to be running and announced in
// the environment before that. A test then opens a wizard and waits on real discovery, so timing
// is handled by the helpers and not in the tests.
class PrinterSetupEngineTest : public test::BuiltEngineTest {
protected:
    void TearDown() override {
        // The model works through the repository and the wrapper, so it goes before the base class
        // takes the engine down.
        model.reset();
        BuiltEngineTest::TearDown();
    }

    // The engine, with CUPS_SERVER pointing at the service when one runs.
    void start() {
        initialize();
        createReady();
    }

    // A fresh wizard whose first discovery has ended.
    PrinterSetupViewModel& open() {
        model = std::make_unique<PrinterSetupViewModel>(scheduler, repository, true);
        model->load();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !model->queueLoading(); }, 20000));
        return *model;
    }

    // Repeats the discovery and waits for its end; without the wait, a following finish could
    // still see the old list of queues.
    void refresh(PrinterSetupViewModel& vm) {
        vm.refreshQueues();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !vm.queueLoading(); }, 20000));
    }

    // From the queue step: remap and ink of each printer, with the first compatible ink.
    void walkToFinish(PrinterSetupViewModel& vm) {
        vm.next();
        while (vm.step() != Step::finish) {
            ASSERT_EQ(vm.step(), Step::remap);
            vm.next();
            for (const records::InkPreset& ink : vm.inks()) {
                if (ink.compatible) {
                    vm.selectInk(ink.ref);
                    break;
                }
            }
            // With no compatible ink, or a refused quality list, the wizard could not move on, so
            // the walk stops here and reports the model's error.
            ASSERT_TRUE(vm.canContinue()) << vm.error().toStdString();
            vm.next();
        }
    }

    // Returns an empty text on success and the reason otherwise, which lets a test skip itself. It
    // must be called before start, because the engine is to find CUPS_SERVER already set.
    QString startService() {
        QString why = service.start({
            {"vesk-a3", "Vesk Film A3", "Film printer on the shelf", "Shelf 2"},
            {"vesk-a3-b", "Vesk Film A3 Studio", "Studio", "Hall"},
            {"office", "Office Laser 9000", "Office", "Hall"},
        });
        if (why.isEmpty()) {
            environment.set("CUPS_SERVER", service.server());
        }
        return why;
    }

    models::FfiPresetRepository repository{models::RipPresetGateway(*wrapper), *wrapper};
    std::unique_ptr<PrinterSetupViewModel> model;
    test::LoopbackPrintService service;
};

TEST_F(PrinterSetupEngineTest, TwoQueuesOfAPrintServiceBecomePrintersAndAreThenBound) {
    if (const QString why = startService(); !why.isEmpty()) {
        GTEST_SKIP() << "no print service on loopback: " << why.toStdString();
    }
    start();
    PrinterSetupViewModel& vm = open();
    ASSERT_EQ(vm.error(), "");
    // Leaves the welcome step.
    vm.next();
    EXPECT_EQ(ids(vm.visibleQueues()), QStringList({"cups://vesk-a3", "cups://vesk-a3-b"}))
        << "the office printer has no driver";
    vm.setSearchQuery("studio");
    EXPECT_EQ(ids(vm.visibleQueues()), QStringList({"cups://vesk-a3-b"}));
    // Clears the filter so that both queues are on offer again.
    vm.setSearchQuery("");

    vm.toggleQueue("cups://vesk-a3");
    vm.toggleQueue("cups://vesk-a3-b");
    ASSERT_EQ(vm.selectedPrinterCount(), 2) << vm.error().toStdString();
    vm.next();
    // The catalogue lets only the black and the two white channels take another ink.
    EXPECT_EQ(vm.lockedChannels(), std::set<int>({1, 2, 3}));
    // Indexes count from 0 while locked channels count from 1: index 0 is channel 1, which is
    // locked, so the K is ignored; index 4 is channel 5, which may change to Off.
    vm.setChannelMapping(0, "K");
    vm.setChannelMapping(4, "Off");
    EXPECT_EQ(vm.channelMapping(), QStringList({"C", "M", "Y", "K", "Off", "W"}));
    // Returns to the queue step, where walkToFinish has to begin. The mapping made for the first
    // printer must outlast this detour, as its saved draft shows further down.
    vm.back();
    walkToFinish(vm);
    ASSERT_EQ(vm.step(), Step::finish);
    ASSERT_TRUE(vm.finish()) << vm.error().toStdString();

    const QList<records::PresetItem> printers = repository.printers();
    ASSERT_EQ(printers.size(), 2);
    const records::WorkspacePresetLocalState local = repository.workspaceLocalState();
    // The workspace ends up on the printer created last, so it is the second queue and not the
    // first.
    EXPECT_EQ(local.printerRef, vm.createdPrinters().at("cups://vesk-a3-b"));
    EXPECT_EQ(local.queueName, "cups://vesk-a3-b");
    EXPECT_TRUE(local.queueAvailable);
    EXPECT_EQ(local.outputTarget, records::PresetOutputTarget::physicalQueue);
    EXPECT_TRUE(local.inkRef.has_value());
    EXPECT_TRUE(local.qualityRef.has_value());
    const auto first = std::get<records::PrinterPresetEditorDraft>(repository.editorDraft(
        records::PresetKind::printer, vm.createdPrinters().at("cups://vesk-a3")));
    EXPECT_EQ(first.channelMapping, QStringList({"C", "M", "Y", "K", "Off", "W"}));
    // No name was typed with two printers selected, so the queue's description became the name.
    EXPECT_EQ(first.name, "Film printer on the shelf");
    EXPECT_FALSE(wrapper->printerSetupRequired());

    // The next opening lists both as added, to be chosen in the workspace.
    PrinterSetupViewModel& again = open();
    EXPECT_TRUE(again.visibleQueues().isEmpty());
    EXPECT_EQ(ids(again.matchingBoundQueues()),
              QStringList({"cups://vesk-a3", "cups://vesk-a3-b"}));
    // Toggling a bound queue must have no effect, even when the model is asked directly.
    again.toggleQueue("cups://vesk-a3");
    EXPECT_TRUE(again.selectedQueueNames().isEmpty());
}

TEST_F(PrinterSetupEngineTest, AQueueGoneBeforeFinishIsReportedAndNothingIsCreated) {
    if (const QString why = startService(); !why.isEmpty()) {
        GTEST_SKIP() << "no print service on loopback: " << why.toStdString();
    }
    start();
    PrinterSetupViewModel& vm = open();
    vm.next();
    vm.toggleQueue("cups://vesk-a3");
    walkToFinish(vm);
    // The service stops only after the walk, so the wizard is complete and its queue then
    // vanishes.
    service.stopScheduler();
    // The new discovery is what tells the model that the queue is gone before finish checks it.
    refresh(vm);
    EXPECT_FALSE(vm.finish());
    EXPECT_EQ(vm.error(), PrinterSetupViewModel::kQueueDisappeared);
    EXPECT_TRUE(repository.printers().isEmpty());
    EXPECT_TRUE(wrapper->printerSetupRequired());
}

// Needs no print service, since the custom printer is reached by host and port and not through a
// queue.
TEST_F(PrinterSetupEngineTest, ACustomTcpPrinterOnThisMachineBecomesTheWorkspacesPrinter) {
    start();
    ASSERT_TRUE(wrapper->printerSetupRequired());
    PrinterSetupViewModel& vm = open();
    vm.next();
    vm.selectCustomPrinter();
    ASSERT_EQ(vm.error(), "");
    EXPECT_EQ(vm.currentSetupPrinterLabel(), "Vesk Film A3 Network (6 channels, raw TCP)");
    EXPECT_EQ(vm.tcpHost(), "127.0.0.1");
    EXPECT_EQ(vm.tcpPort(), 9100);
    vm.setInstanceName("Press");
    // 65536 is one above the highest port and blocks the wizard; 65535 is the limit itself and has
    // to work through to the saved draft.
    vm.setTcpPort(65536);
    EXPECT_FALSE(vm.canContinue());
    vm.setTcpPort(65535);
    EXPECT_TRUE(vm.canContinue());
    walkToFinish(vm);
    EXPECT_EQ(vm.finishSummary().size(), 1);
    ASSERT_TRUE(vm.finish()) << vm.error().toStdString();

    // Only one printer was created, so the first entry of the map is the one wanted and its key
    // need not be known.
    const records::PresetRef created = vm.createdPrinters().begin()->second;
    const records::WorkspacePresetLocalState local = repository.workspaceLocalState();
    EXPECT_EQ(local.printerRef, created);
    EXPECT_EQ(local.outputTarget, records::PresetOutputTarget::physicalQueue);
    const auto draft = std::get<records::PrinterPresetEditorDraft>(
        repository.editorDraft(records::PresetKind::printer, created));
    EXPECT_EQ(draft.name, "Press");
    EXPECT_EQ(draft.tcpHost, "127.0.0.1");
    EXPECT_EQ(draft.tcpPort, 65535);
    EXPECT_EQ(draft.printerClass, "custom");
    EXPECT_FALSE(wrapper->printerSetupRequired());
}

TEST_F(PrinterSetupEngineTest, TheQualitiesOfferedForAnInkAreTheOnesTheWorkspaceCanPrint) {
    start();
    PrinterSetupViewModel& vm = open();
    vm.next();
    vm.selectCustomPrinter();
    ASSERT_EQ(vm.error(), "");
    vm.next();
    ASSERT_EQ(vm.step(), Step::remap);
    vm.next();
    const QString soft = QStringLiteral("system:vesk-soft-ink");
    vm.selectInk(soft);
    ASSERT_EQ(vm.selectedInkId(), soft);
    // A copy of the list, used again after the wizard has finished, when it is compared with the
    // workspace's own verdicts.
    const QList<records::QualityPreset> offered = vm.qualities();
    ASSERT_FALSE(offered.isEmpty());
    for (const records::QualityPreset& quality : offered) {
        if (!quality.compatible) {
            // Choosing an incompatible quality must leave the selection as it was.
            vm.selectQuality(quality.ref);
            EXPECT_NE(vm.selectedQualityId(), quality.ref) << "chosen though it cannot print";
        }
    }
    // No quality was picked by hand, so this is the one the model preselected for the ink.
    const QString chosen = vm.selectedQualityId();
    ASSERT_FALSE(chosen.isEmpty());
    vm.next();
    ASSERT_EQ(vm.step(), Step::finish);
    ASSERT_TRUE(vm.finish()) << vm.error().toStdString();
    EXPECT_TRUE(wrapper->presetSelectionCompatible());
    const records::PresetRef created = vm.createdPrinters().begin()->second;
    const auto draft = std::get<records::PrinterPresetEditorDraft>(
        repository.editorDraft(records::PresetKind::printer, created));
    // The draft stores the bare id while the wizard works with the full ref, so the prefix is
    // added before comparing.
    EXPECT_EQ(QStringLiteral("system:") + draft.defaultQualityId, chosen);

    // Each mark is the verdict the workspace reaches for the same pair.
    for (const records::QualityPreset& quality : offered) {
        // Only the quality changes from turn to turn; the printer and ink stay as the wizard left
        // them, so the verdict concerns this quality with that ink.
        repository.select(records::PresetKind::quality, records::PresetRef::parse(quality.ref));
        EXPECT_EQ(wrapper->presetSelectionCompatible(), quality.compatible)
            << quality.ref.toStdString();
    }
}

}  // namespace
