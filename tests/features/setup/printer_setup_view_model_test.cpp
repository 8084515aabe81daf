// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The wizard over the preset repository, the bridge and the fake engine's driver catalogue.
#include "features/setup/logic/printer_setup_view_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ffi_test_support.h"
#include "models/ffi_preset_repository.h"
#include "setup_engine.h"

using namespace vesk;
using setup::PrinterConnectionMode;
using setup::PrinterSetupViewModel;
using Step = setup::PrinterSetupStep;

namespace {

// The main driver of the tests, with one compatible ink out of two and two compatible qualities
// out of three. The default quality is the second row, so picking the default can be told apart
// from picking the first.
test::SetupDriver printerDriver() {
    test::SetupDriver driver;
    driver.id = "film-a";
    driver.name = "Film A";
    driver.printerClass = "vesk_original";
    driver.editableChannels = {1, 2, 3, 4};  // the white channel stays where it is
    // Written without the "system:" that the quality rows carry, so the model has to match it by
    // the bare id.
    driver.defaultQualityId = "q-fine";
    driver.inks = {{"system:ink-std", "Standard", "CMYK + W", "", "", 0, true},
                   {"system:ink-old", "Old", "", "", "", 0, false}};
    driver.qualities = {{"system:q-draft", "Draft", "", "", "", 0, true},
                        {"system:q-fine", "Fine", "", "", "", 0, true},
                        {"system:q-photo", "Photo", "", "", "", 0, false}};
    // The photo quality has no entry here on purpose: the ink test expects an empty resolution for
    // it.
    driver.resolutions = {{"system:q-draft", "360x720"}, {"system:q-fine", "720x1440"}};
    return driver;
}

// A raw TCP driver with four channels, all editable, and a single ink and quality. The fixture
// lists two of them so that a chosen driver can be told apart from the first one found.
test::SetupDriver customDriver(std::string id, std::string name) {
    test::SetupDriver driver;
    driver.id = std::move(id);
    driver.name = std::move(name);
    driver.printerClass = "custom";
    driver.channels = {"C", "M", "Y", "K"};
    driver.editableChannels = {1, 2, 3, 4};
    driver.inks = {{"system:ink-raw", "Raw", "", "", "", 0, true}};
    driver.qualities = {{"system:q-raw", "Raw 720", "", "", "", 0, true}};
    driver.resolutions = {{"system:q-raw", "720x720"}};
    return driver;
}

test::QueueSpec queue(std::string id, std::string name, bool bound = false,
                      std::string model = "Film A") {
    return {std::move(id), std::move(name), std::move(model), "driver:film-a", "", false, bound};
}

class PrinterSetupViewModelTest : public test::WrapperTest {
protected:
    // Runs after the members are built and before SetUp(), so the fake engine has its symbols,
    // drivers and queues before the controller is created.
    PrinterSetupViewModelTest() {
        presets.scheduler = &scheduler;
        engine.define(test::presetSymbols());
        catalogue.emplace(engine, presets);
        catalogue->setDrivers({printerDriver(), customDriver("raw-tcp", "Raw TCP"),
                               customDriver("raw-tcp-2", "Raw TCP 2")});
        // Two free system queues, one that is already bound, and two direct ones, the last without
        // a name. Tests count all five and change entries by index, so Office has to stay first.
        presets.queues = {queue("cups://office", "Office"), queue("cups://lab", "Lab"),
                          queue("cups://taken", "Taken", true),
                          queue("usb://film-a/1", "Desk", false, "Film A USB"),
                          queue("bonjour://film-a", "", false, "Film A Net")};
    }

    void SetUp() override { initializeAndCreate(); }
    // The model works on the repository and scheduler, so it goes first, then the catalogue, and
    // the base class last.
    void TearDown() override {
        model.reset();
        catalogue.reset();
        WrapperTest::TearDown();
    }

    // Replaces the model of an earlier call and destroys it, so a reference from a previous open()
    // must not be used afterwards.
    PrinterSetupViewModel& open(bool required = false) {
        model = std::make_unique<PrinterSetupViewModel>(scheduler, repository, required);
        model->load();
        return *model;
    }

    // Queue, then remap and ink for each selected printer, up to the finish step.
    void walkToFinish(PrinterSetupViewModel& vm) {
        // Expects the wizard on the queue step with its printers chosen. With two printers it
        // makes five steps: one to the first remap, then two per printer, where the last lands on
        // finish.
        vm.next();
        for (int i = 0; i < vm.selectedPrinterCount(); ++i) {
            vm.next();
            // The first ink is compatible in both kinds of driver here. An incompatible one would
            // be ignored and leave the ink step blocked.
            vm.selectInk(vm.inks().first().ref);
            vm.next();
        }
    }

    // Counts recorded engine calls by the start of their text, so the arguments after the prefix
    // may differ.
    int selectCalls(const std::string& prefix) const {
        return int(
            std::count_if(presets.calls.begin(), presets.calls.end(),
                          [&](const std::string& call) { return call.starts_with(prefix); }));
    }

    // Declared before the catalogue, which is built on it, so that it is destroyed after it.
    test::PresetEngine presets;
    std::optional<test::SetupEngine> catalogue;
    models::FfiPresetRepository repository{models::RipPresetGateway(*wrapper), *wrapper};
    std::unique_ptr<PrinterSetupViewModel> model;
};

// Both modes take the same path: back on the first step stays there, next leads to the queue step
// or stays on it, and the last back shows whether there is a welcome to return to.
TEST_F(PrinterSetupViewModelTest, RequiredModeStartsWithTheWelcomeAndBackReturnsToIt) {
    struct Case {
        bool required;
        Step first;
        Step afterBackOnQueue;
    };
    for (const Case c :
         {Case{true, Step::welcome, Step::welcome}, Case{false, Step::queue, Step::queue}}) {
        PrinterSetupViewModel& vm = open(c.required);
        EXPECT_EQ(vm.step(), c.first);
        vm.back();
        EXPECT_EQ(vm.step(), c.first);
        vm.next();
        EXPECT_EQ(vm.step(), Step::queue);
        // Created after the earlier steps, so it counts just the last back. That one notifies once
        // in both modes, even when the step stays on the queue.
        QSignalSpy changed(&vm, &core::Observable::changed);
        vm.back();
        EXPECT_EQ(vm.step(), c.afterBackOnQueue);
        EXPECT_EQ(changed.count(), 1);
    }
    // The engine now reports two drivers but no valid array. Loading turns this into the wizard's
    // error and an empty driver list instead of letting the exception out.
    presets.driverArray = false;
    presets.driverCount = 2;
    EXPECT_EQ(open().error(), "FormatException: Native driver profile array is invalid.");
    EXPECT_TRUE(model->drivers().isEmpty());
}

TEST_F(PrinterSetupViewModelTest, DiscoveryPollsEvery100msUntilTheEngineIsDone) {
    presets.queueLoading = true;
    PrinterSetupViewModel& vm = open();
    EXPECT_TRUE(vm.queueLoading());
    EXPECT_TRUE(vm.queues().isEmpty());
    QSignalSpy changed(&vm, &core::Observable::changed);
    // The ticks at 100 and 200 ms both find the engine still loading, and neither notifies, so
    // waiting causes no needless redraws.
    scheduler.advance(core::Duration(250));
    EXPECT_TRUE(vm.queueLoading());
    EXPECT_EQ(changed.count(), 0);

    presets.queueLoading = false;
    // The clock is now at 290 ms, just before the third tick. The 10 ms that follow reach 300,
    // where the new state is read.
    scheduler.advance(core::Duration(40));
    EXPECT_TRUE(vm.queueLoading()) << "read only at the next tick";
    scheduler.advance(core::Duration(10));
    EXPECT_FALSE(vm.queueLoading());
    EXPECT_FALSE(vm.refreshing());
    EXPECT_EQ(vm.queues().size(), 5);
    EXPECT_EQ(changed.count(), 1);
    // A finished run leaves no timer behind.
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    // A new run replaces a running one; after dispose a run stops polling.
    presets.queueLoading = true;
    // The second call has to cancel the timer of the first. Otherwise two would be pending, and
    // both would poll.
    vm.refreshQueues();
    vm.refreshQueues();
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    vm.dispose();
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    EXPECT_FALSE(vm.refreshing());
}

TEST_F(PrinterSetupViewModelTest, AFailingLoadingCheckEndsDiscoveryAsTheWizardsError) {
    presets.queueLoading = true;
    PrinterSetupViewModel& vm = open();
    ASSERT_TRUE(vm.queueLoading());
    QSignalSpy changed(&vm, &core::Observable::changed);
    // Without a controller the next loading check throws. That happens inside a timer tick, where
    // no caller could catch it, so the model has to turn it into its own state.
    wrapper->disposeController();
    scheduler.advance(core::Duration(100));
    EXPECT_FALSE(vm.queueLoading());
    EXPECT_FALSE(vm.refreshing());
    EXPECT_EQ(vm.error(), "Bad state: Controller not created");
    // The end of loading and the error arrive in one notification, so a listener does not see one
    // without the other.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(scheduler.pendingCount(), 0u) << "no tick keeps failing";

    // The same at the start of a run.
    vm.refreshQueues();
    // The check at the start of a run fails before a timer is set, so the run is over by the time
    // the call returns.
    EXPECT_FALSE(vm.queueLoading());
    EXPECT_EQ(vm.error(), "Bad state: Controller not created");
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// The search trims the text and ignores case, so " OFF " finds Office and three spaces count as no
// search. Bound queues go through the same search but land in their own list: "off" hides the
// taken queue, "tak" leaves just that one.
TEST_F(PrinterSetupViewModelTest, QueuesAreFilteredByModeAndSearchAndBoundOnesSetApart) {
    struct Case {
        PrinterConnectionMode mode;
        QString query;
        QStringList visible;
        QStringList bound;
    };
    const std::vector<Case> cases = {
        {PrinterConnectionMode::systemQueue, "", {"cups://office", "cups://lab"}, {"cups://taken"}},
        {PrinterConnectionMode::systemQueue,
         "   ",
         {"cups://office", "cups://lab"},
         {"cups://taken"}},
        {PrinterConnectionMode::systemQueue, " OFF ", {"cups://office"}, {}},
        {PrinterConnectionMode::systemQueue, "off", {"cups://office"}, {}},
        {PrinterConnectionMode::systemQueue, "tak", {}, {"cups://taken"}},
        {PrinterConnectionMode::direct, "", {"usb://film-a/1", "bonjour://film-a"}, {}},
        // The model is searched too, and a nameless queue is found by its id.
        {PrinterConnectionMode::direct, "net", {"bonjour://film-a"}, {}},
        {PrinterConnectionMode::direct, "BONJOUR", {"bonjour://film-a"}, {}},
    };
    PrinterSetupViewModel& vm = open();
    for (const Case& c : cases) {
        // Mode and search are both set for each case, since the model is shared and would
        // otherwise carry over the values of the case before.
        vm.setConnectionMode(c.mode);
        vm.setSearchQuery(c.query);
        QStringList visible;
        for (const auto& q : vm.visibleQueues()) {
            visible.append(q.id);
        }
        QStringList bound;
        for (const auto& q : vm.matchingBoundQueues()) {
            bound.append(q.id);
        }
        EXPECT_EQ(visible, c.visible) << c.query.toStdString();
        EXPECT_EQ(bound, c.bound) << c.query.toStdString();
    }
}

TEST_F(PrinterSetupViewModelTest, TogglingQueuesKeepsTheFirstRemainingOneActive) {
    PrinterSetupViewModel& vm = open();
    QSignalSpy changed(&vm, &core::Observable::changed);
    // A bound queue, one that belongs to the other connection mode, and an unknown id. None of
    // them may change the selection or notify.
    for (const char* refused : {"cups://taken", "usb://film-a/1", "cups://nowhere"}) {
        vm.toggleQueue(refused);
    }
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(vm.selectedQueueNames().isEmpty());

    vm.toggleQueue("cups://office");
    vm.toggleQueue("cups://lab");
    EXPECT_EQ(vm.selectedQueueNames(), QStringList({"cups://office", "cups://lab"}));
    // The queue added last becomes the active one, and the name, inks and channels shown are those
    // of the active printer.
    EXPECT_EQ(vm.activeKey(), "cups://lab");
    EXPECT_EQ(vm.instanceName(), "Lab");
    EXPECT_EQ(vm.inks().size(), 2);
    EXPECT_EQ(vm.channelMapping(), QStringList({"C", "M", "Y", "K", "W"}));
    // Locked channels are numbered from 1: the mapping has five entries and the driver lets 1 to 4
    // be edited, which leaves 5.
    EXPECT_EQ(vm.lockedChannels(), std::set<int>({5}));
    EXPECT_EQ(vm.currentSetupPrinterLabel(), "Lab");

    // Removing the active printer moves the active place to the first one left, here Office.
    // Removing that one too clears the key, the inks and the qualities, so the step cannot go on.
    vm.toggleQueue("cups://lab");
    EXPECT_EQ(vm.activeKey(), "cups://office");
    EXPECT_EQ(vm.instanceName(), "Office");
    vm.toggleQueue("cups://office");
    EXPECT_EQ(vm.activeKey(), "");
    EXPECT_EQ(vm.activeSelection(), nullptr);
    EXPECT_TRUE(vm.inks().isEmpty());
    EXPECT_TRUE(vm.qualities().isEmpty());
    EXPECT_FALSE(vm.canContinue());

    // A draft the engine cannot give leaves the queue unselected, with the reason.
    presets.queues.push_back({"cups://odd", "Odd", "X", "driver:gone", "", false, false});
    // The model works on its own copy of the queue list, so the queue added to the engine is
    // unknown to it until this refresh.
    vm.refreshQueues();
    vm.toggleQueue("cups://odd");
    EXPECT_TRUE(vm.selectedQueueNames().isEmpty());
    EXPECT_EQ(vm.error(), "no such draft");
}

// A custom printer and queues exclude each other. Choosing the custom one drops the Office
// selection entirely, and its key is "custom:" followed by the driver's ref.
TEST_F(PrinterSetupViewModelTest, TheCustomPrinterReplacesQueuesAndKeepsItsDriver) {
    PrinterSetupViewModel& vm = open();
    vm.toggleQueue("cups://office");
    vm.selectCustomPrinter();
    const records::PresetRef first(records::PresetOrigin::driver, "raw-tcp");
    const records::PresetRef second(records::PresetOrigin::driver, "raw-tcp-2");
    EXPECT_EQ(vm.customDriverRef(), first);
    EXPECT_EQ(vm.selectionKeys(), QStringList({"custom:driver:raw-tcp"}));
    EXPECT_TRUE(vm.selectedQueueNames().isEmpty());
    EXPECT_EQ(vm.selection("cups://office"), nullptr);
    EXPECT_EQ(vm.instanceName(), "Raw TCP");
    EXPECT_EQ(vm.tcpHost(), "127.0.0.1");
    EXPECT_EQ(vm.tcpPort(), 9100);
    EXPECT_EQ(vm.currentSetupPrinterLabel(), "Raw TCP");

    vm.selectCustomPrinter(second);
    // Without an argument the call keeps the driver already chosen; it falls back to the first
    // custom one when none was chosen before.
    vm.selectCustomPrinter();
    EXPECT_EQ(vm.customDriverRef(), second) << "the driver chosen before stays";
    EXPECT_EQ(vm.selectionKeys(), QStringList({"custom:driver:raw-tcp-2"}));

    // Choosing the current mode leaves the custom printer.
    vm.setConnectionMode(PrinterConnectionMode::systemQueue);
    EXPECT_FALSE(vm.customDriverRef().has_value());
    EXPECT_TRUE(vm.selectionKeys().isEmpty());

    // Drivers are read by load(), so a new model is opened to see the shorter list. The old
    // reference is dead from here on.
    catalogue->setDrivers({printerDriver()});
    open().selectCustomPrinter();
    EXPECT_EQ(model->error(), PrinterSetupViewModel::kCustomUnavailable);
}

// These checks run on the queue step, where canContinue() also covers the custom printer's name
// and endpoint. Spaces around a host are accepted, but a host of nothing but spaces is not.
TEST_F(PrinterSetupViewModelTest, TheEndpointNeedsAHostAndAPortFrom1To65535) {
    struct Case {
        QString host;
        std::int64_t port;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"127.0.0.1", 9100, true},
        {"127.0.0.1", 65535, true},
        {"127.0.0.1", 1, true},
        {"127.0.0.1", 65536, false},
        {"127.0.0.1", 0, false},
        {"127.0.0.1", -1, false},
        {"127.0.0.1", 4294967297LL, false},  // would read as port 1 once narrowed to 32 bits
        {"  ", 9100, false},
        {" printer.local ", 9100, true},
    };
    PrinterSetupViewModel& vm = open();
    vm.selectCustomPrinter();
    for (const Case& c : cases) {
        vm.setTcpHost(c.host);
        vm.setTcpPort(c.port);
        EXPECT_EQ(vm.canContinue(), c.valid) << c.host.toStdString() << ":" << c.port;
    }
    // Puts a valid endpoint back, so that the blank name alone can be what blocks the step.
    vm.setTcpHost("127.0.0.1");
    vm.setTcpPort(9100);
    vm.setInstanceName("   ");
    EXPECT_FALSE(vm.canContinue()) << "a blank printer name";
}

// The index counts from 0 while the driver's channel numbers count from 1, so index 4 means
// channel 5. The refused calls do not notify.
TEST_F(PrinterSetupViewModelTest, RemapTakesKnownSourcesOnUnlockedChannels) {
    PrinterSetupViewModel& vm = open();
    vm.toggleQueue("cups://office");
    QSignalSpy changed(&vm, &core::Observable::changed);
    vm.setChannelMapping(4, "C");    // channel 5 is locked
    vm.setChannelMapping(0, "Red");  // no such source
    vm.setChannelMapping(5, "C");    // no such channel
    vm.setChannelMapping(-1, "C");
    EXPECT_EQ(changed.count(), 0);
    // "Off" is an accepted source, and a source may be used twice: W ends up on the fourth channel
    // and on the locked fifth.
    vm.setChannelMapping(0, "Off");
    vm.setChannelMapping(3, "W");
    EXPECT_EQ(vm.channelMapping(), QStringList({"Off", "M", "Y", "W", "W"}));
}

TEST_F(PrinterSetupViewModelTest, ChoosingAnInkAlwaysRepicksTheDefaultQuality) {
    PrinterSetupViewModel& vm = open();
    vm.toggleQueue("cups://office");
    // Two steps lead from the queue through remap to ink, as there is a single printer.
    vm.next();
    vm.next();
    ASSERT_EQ(vm.step(), Step::ink);
    EXPECT_FALSE(vm.canContinue());
    // An incompatible ink is ignored without an error, so the selection stays empty.
    vm.selectInk("system:ink-old");  // incompatible
    EXPECT_EQ(vm.selectedInkId(), "");

    vm.selectInk("system:ink-std");
    EXPECT_EQ(vm.selectedQualityId(), "system:q-fine")
        << "the default id is matched without origin";
    ASSERT_EQ(vm.qualities().size(), 3);
    EXPECT_EQ(vm.qualities().at(0).resolution, "360x720");
    EXPECT_EQ(vm.qualities().at(2).resolution, "") << "a quality without a draft";
    vm.selectQuality("system:q-photo");  // incompatible
    vm.selectQuality("system:q-draft");
    EXPECT_EQ(vm.selectedQualityId(), "system:q-draft");
    // Choosing the same ink again still discards the draft quality picked by hand and returns to
    // the default.
    vm.selectInk("system:ink-std");
    EXPECT_EQ(vm.selectedQualityId(), "system:q-fine");
    EXPECT_TRUE(vm.canContinue());

    // Without a compatible quality nothing is chosen and the step cannot go on; a list the engine
    // refuses says why.
    for (test::PresetRowSpec& row : catalogue->drivers[0].qualities) {
        row.compatible = false;
    }
    vm.selectInk("system:ink-std");
    EXPECT_EQ(vm.selectedQualityId(), "");
    EXPECT_FALSE(vm.canContinue());
    catalogue->refusedLists = {2};
    vm.selectInk("system:ink-std");
    // The rows of the earlier choice must not stay behind when the new list fails, or a quality
    // could be chosen that the engine did not offer.
    EXPECT_TRUE(vm.qualities().isEmpty());
    EXPECT_EQ(vm.error(), "FfiException: list refused");
    EXPECT_FALSE(vm.canContinue());
}

// Each printer gets its own remap and ink step, in the order of selection, and the active key
// follows. Finish comes after the last ink and leaves the last printer active.
TEST_F(PrinterSetupViewModelTest, TwoPrintersWalkRemapAndInkInTurnAndFinishCreatesBoth) {
    PrinterSetupViewModel& vm = open();
    vm.toggleQueue("cups://office");
    vm.toggleQueue("cups://lab");
    std::vector<std::pair<Step, QString>> seen;
    const auto note = [&] { seen.emplace_back(vm.step(), vm.activeKey()); };
    vm.next();
    note();
    // Changes Office alone. The created printer must carry K as its first channel, which shows
    // that the mapping is kept per printer.
    vm.setChannelMapping(0, "K");
    vm.next();
    note();
    vm.selectInk("system:ink-std");
    vm.selectQuality("system:q-draft");
    vm.next();
    note();
    vm.next();
    note();
    vm.selectInk("system:ink-std");
    vm.next();
    note();
    const std::vector<std::pair<Step, QString>> expected = {{Step::remap, "cups://office"},
                                                            {Step::ink, "cups://office"},
                                                            {Step::remap, "cups://lab"},
                                                            {Step::ink, "cups://lab"},
                                                            {Step::finish, "cups://lab"}};
    EXPECT_EQ(seen, expected);

    // Back from finish goes to the last ink, back from the second remap to the first ink, whose
    // choices are still there.
    vm.back();
    EXPECT_EQ(std::pair(vm.step(), vm.activeKey()), std::pair(Step::ink, QString("cups://lab")));
    // From Lab's ink this goes to Lab's remap, and the next back crosses over to Office's ink.
    vm.back();
    vm.back();
    EXPECT_EQ(std::pair(vm.step(), vm.activeKey()), std::pair(Step::ink, QString("cups://office")));
    EXPECT_EQ(vm.selectedQualityId(), "system:q-draft");
    vm.next();
    vm.next();
    vm.next();
    ASSERT_EQ(vm.step(), Step::finish);
    // Office keeps the quality picked by hand, while Lab shows the default that came with its ink.
    EXPECT_EQ(vm.finishSummary(),
              (QList<setup::PrinterSetupSummaryRow>{{"cups://office", "Office", "Standard · Draft"},
                                                    {"cups://lab", "Lab", "Standard · Fine"}}));

    // Forgets the calls made while walking, so the counts below cover finish() alone.
    presets.calls.clear();
    EXPECT_TRUE(vm.finish());
    EXPECT_EQ(vm.error(), "");
    ASSERT_EQ(catalogue->created.size(), 2u);
    // The arguments as the engine got them, with text in quotes. The quality loses its "system:"
    // prefix, and a queue printer is sent an empty host and port 0.
    const std::map<std::string, std::string> office = {{"driverRef", "\"driver:film-a\""},
                                                       {"name", "\"Office\""},
                                                       {"queueId", "\"cups://office\""},
                                                       {"channelMapping", "K M Y K W"},
                                                       {"defaultQualityId", "\"q-draft\""},
                                                       {"tcpHost", "\"\""},
                                                       {"tcpPort", "0"}};
    EXPECT_EQ(catalogue->created[0], office);
    EXPECT_EQ(catalogue->created[1].at("defaultQualityId"), "\"q-fine\"");
    // The recorded call has the ref in quotes, so the ref of the second printer is quoted before
    // it is searched for.
    const std::string lab = "\"" + catalogue->createdRefs[1] + "\"";
    // Each printer selected with its ink and quality, the last once more, then its output.
    EXPECT_EQ(selectCalls("select 0"), 3);
    // Saving comes last, so that it takes in the selected printer and its output.
    EXPECT_EQ(presets.calls.back(), "save_local_settings 0 0");
    EXPECT_NE(
        std::find(presets.calls.begin(), presets.calls.end(), "select_output_target " + lab + " 0"),
        presets.calls.end());
    EXPECT_EQ(vm.createdPrinters().size(), 2u);
}

TEST_F(PrinterSetupViewModelTest, AFinishRetriedAfterAFailureCreatesOnlyWhatIsMissing) {
    PrinterSetupViewModel& vm = open();
    vm.toggleQueue("cups://office");
    vm.toggleQueue("cups://lab");
    walkToFinish(vm);
    // Office is created and Lab fails. The model has to remember the first, or a retry would
    // create Office twice.
    catalogue->creationsAllowed = 1;
    EXPECT_FALSE(vm.finish());
    EXPECT_EQ(vm.error(), "disk full") << "the dialog names the operation itself";
    EXPECT_EQ(vm.createdPrinters().size(), 1u);

    // The set of printers is frozen now, while the rest of the wizard still works.
    QSignalSpy changed(&vm, &core::Observable::changed);
    vm.toggleQueue("cups://lab");
    vm.selectCustomPrinter();
    // Five steps lead from finish to the queue: Lab's ink, Lab's remap, Office's ink, Office's
    // remap, queue.
    for (int i = 0; i < 5; ++i) {
        vm.back();
    }
    EXPECT_EQ(vm.step(), Step::queue);
    // Changing the mode would drop the selection, so it is refused too once a printer has been
    // created.
    vm.setConnectionMode(PrinterConnectionMode::direct);
    EXPECT_EQ(vm.connectionMode(), PrinterConnectionMode::systemQueue);
    EXPECT_EQ(vm.selectedQueueNames().size(), 2);
    EXPECT_EQ(changed.count(), 5) << "only the steps back";

    // The engine now lists the created printer's queue as bound: it stays visible and passes.
    presets.queues[0].bound = true;
    vm.refreshQueues();
    EXPECT_EQ(vm.visibleQueues().first().id, "cups://office");
    walkToFinish(vm);
    catalogue->creationsAllowed = 10;
    EXPECT_TRUE(vm.finish()) << vm.error().toStdString();
    EXPECT_EQ(catalogue->created.size(), 3u) << "one failed attempt, then only the missing one";
    EXPECT_EQ(vm.createdPrinters().size(), 2u);
}

// The selected queue must be listed exactly once, with the same model and driver, and must not be
// bound. The model is compared without outer spaces or case, so " FILM A " still passes.
TEST_F(PrinterSetupViewModelTest, FinishChecksTheSelectedQueuesAreStillThere) {
    struct Case {
        const char* name;
        std::function<void(std::vector<test::QueueSpec>&)> change;
        QString error;
    };
    const std::vector<Case> cases = {
        {"removed", [](auto& q) { q.erase(q.begin()); }, PrinterSetupViewModel::kQueueDisappeared},
        {"listed twice", [](auto& q) { q.push_back(q[0]); },
         PrinterSetupViewModel::kQueueDisappeared},
        {"another model", [](auto& q) { q[0].model = "Film B"; },
         PrinterSetupViewModel::kQueueDisappeared},
        {"same model in other case", [](auto& q) { q[0].model = " FILM A "; }, ""},
        {"another driver", [](auto& q) { q[0].driverRef = "driver:raw-tcp"; },
         PrinterSetupViewModel::kQueueDisappeared},
        {"bound elsewhere", [](auto& q) { q[0].bound = true; },
         PrinterSetupViewModel::kDuplicateQueue},
    };
    // A copy, because every case edits the list and the next one has to start from the full set.
    const auto original = presets.queues;
    for (const Case& c : cases) {
        presets.queues = original;
        catalogue->created.clear();
        PrinterSetupViewModel& vm = open();
        vm.toggleQueue("cups://office");
        walkToFinish(vm);
        // The list changes after the walk and without a refresh, so finish() has to read the
        // queues again by itself to notice.
        c.change(presets.queues);
        EXPECT_EQ(vm.finish(), c.error.isEmpty()) << c.name;
        EXPECT_EQ(vm.error(), c.error) << c.name;
        // A failed check must stop before anything is created.
        EXPECT_EQ(catalogue->created.size(), c.error.isEmpty() ? 1u : 0u) << c.name;
    }
}

TEST_F(PrinterSetupViewModelTest, TheCustomPrinterIsCreatedWithItsEndpoint) {
    PrinterSetupViewModel& vm = open();
    vm.selectCustomPrinter();
    // The name is kept as typed, which the summary shows, and trimmed only when the printer is
    // created. The host is sent trimmed too.
    vm.setInstanceName("  Film line  ");
    vm.setTcpHost(" 127.0.0.1 ");
    vm.setTcpPort(65535);
    walkToFinish(vm);
    // A custom printer's row has "custom" in place of a queue id and the driver's name in place of
    // ink and quality.
    EXPECT_EQ(vm.finishSummary(),
              (QList<setup::PrinterSetupSummaryRow>{{"custom", "  Film line  ", "Raw TCP"}}));
    ASSERT_TRUE(vm.finish()) << vm.error().toStdString();
    ASSERT_EQ(catalogue->created.size(), 1u);
    EXPECT_EQ(catalogue->created[0].at("name"), "\"Film line\"");
    // The endpoint takes the place of the queue, so the queue id is sent empty.
    EXPECT_EQ(catalogue->created[0].at("queueId"), "\"\"");
    EXPECT_EQ(catalogue->created[0].at("tcpHost"), "\"127.0.0.1\"");
    EXPECT_EQ(catalogue->created[0].at("tcpPort"), "65535");
    EXPECT_EQ(catalogue->created[0].at("channelMapping"), "C M Y K");
}

}  // namespace
