// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The dock's model over an in-memory repository and fake time: what it derives from the stored
// state, how its changes reach the engine, and when it saves.
#include "features/workspace/logic/workspace_dock_view_model.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "dock_repository.h"
#include "support/fake_scheduler.h"

using namespace vesk;
using records::PresetKind;
using records::PresetOutputTarget;
using test::userRef;
using workspace::WorkspaceDockViewModel;
using workspace::WorkspaceOutputTarget;

namespace vesk::workspace {
// Readable failures for the variant.
void PrintTo(const WorkspaceOutputTarget& target, std::ostream* os) {
    std::visit(
        [os](const auto& t) {
            using T = std::decay_t<decltype(t)>;
            // The last branch takes whatever is left, which is the unbound target. A further
            // alternative needs a branch of its own: with a queueName member it would print as
            // unbound, and without one it would not compile.
            if constexpr (std::is_same_v<T, FileOutputTarget>) {
                *os << "File";
            } else if constexpr (std::is_same_v<T, TcpOutputTarget>) {
                *os << "Tcp(" << t.host.toStdString() << ":" << t.port << ")";
            } else if constexpr (std::is_same_v<T, QueueOutputTarget>) {
                *os << "Queue(" << t.queueName.toStdString() << ")";
            } else {
                *os << "Unbound(" << t.queueName.toStdString() << ")";
            }
        },
        target);
}
}  // namespace vesk::workspace

namespace {

// Taken from the model, so the tests follow along when the delay changes.
constexpr auto kSaveDelay = WorkspaceDockViewModel::kAutoSaveDelay;

// No widgets are involved: the model runs on a scheduler the tests advance by hand, and the page
// is played by two callbacks that count their calls and can be told to fail or to dispose the
// model. SetUp fills the repository but does not load, so each test can change the stored state
// first.
class WorkspaceDockViewModelTest : public testing::Test {
protected:
    void SetUp() override {
        repository.addPrinter("queue", "Queue printer", "plain");
        // The blanks around the host are deliberate: they have to be gone in every target and host
        // the model reports.
        repository.addPrinter("tcp", "TCP printer", records::printer_class::custom, " 10.0.0.5 ",
                              9101);
        // Two usable inks allow a real change of selection, and the third is incompatible. The
        // qualities below follow the same pattern.
        repository.inkRows["user:queue"] = {
            test::presetItem(PresetKind::ink, userRef("ink-a"), "Ink A"),
            test::presetItem(PresetKind::ink, userRef("ink-b"), "Ink B"),
            test::presetItem(PresetKind::ink, userRef("ink-off"), "Ink Off", false, "wrong"),
        };
        repository.qualityRows["user:queue"] = {
            test::presetItem(PresetKind::quality, userRef("q-a"), "Fast"),
            test::presetItem(PresetKind::quality, userRef("q-b"), "Fine"),
            test::presetItem(PresetKind::quality, userRef("q-off"), "Slow", false, "no"),
        };
        // A width of 400 lies between the bounds of 380 and 520 and leaves room to drag both ways.
        repository.local = {.printerRef = userRef("queue"),
                            .inkRef = userRef("ink-a"),
                            .qualityRef = userRef("q-a"),
                            .queueName = "Office",
                            .queueAvailable = true,
                            .dockWidth = 400};
        model.emplace(
            repository, scheduler, [this] { onConfigured(); }, [this] { return onSave(); });
        // Connected right after construction, so what loading announces is counted too; loaded()
        // sets the count back.
        QObject::connect(&*model, &core::Observable::changed, [this] { ++notifications; });
    }

    void onConfigured() {
        ++configured;
        // Disposal comes after the count and before the throw, so a test can tell that the
        // callback ran whatever it did next.
        if (disposeIn == "configured") {
            model->dispose();
        }
        if (configurationFailure) {
            // The model is expected to catch this and show it, with "Bad state: " in front of the
            // message.
            throw core::StateError(*configurationFailure);
        }
    }
    bool onSave() {
        ++saves;
        if (disposeIn == "save") {
            model->dispose();
        }
        // The result is returned even after disposal. With its default of true, a save that stops
        // there stopped because of the disposal and not because the page refused.
        return saveResult;
    }

    // Loads and forgets what loading logged, so a test sees only what follows.
    void loaded() {
        model->load();
        // Only the log and the notifications start afresh. The counts of saves and configurations
        // run on, so a test that loads more than once resets them itself where it matters.
        repository.log.clear();
        notifications = 0;
    }
    // The filter matches anywhere in an entry, so "select" also catches "selectOutputTarget".
    // Tests that mean only presets pass "select " with the blank.
    QStringList logged(const QString& prefix) const { return repository.log.filter(prefix); }
    // Gives a printable text in either case, so a failed comparison shows the error instead of an
    // empty optional.
    std::string error() const { return model->error().value_or("<none>").toStdString(); }

    // Declared before the model, which refers to both the scheduler and the repository, so they
    // outlive it.
    test::FakeScheduler scheduler;
    test::DockRepository repository;
    std::optional<WorkspaceDockViewModel> model;
    int notifications = 0;
    int configured = 0;
    int saves = 0;
    bool saveResult = true;
    // When set, onConfigured throws it, as a page does whose own reload fails.
    std::optional<QString> configurationFailure;
    // Names the callback that disposes the model, "configured" or "save"; while it is unset
    // neither does.
    QString disposeIn;
};

TEST_F(WorkspaceDockViewModelTest, TheOutputTargetFollowsTheStoredStateAndThePrinterClass) {
    using workspace::FileOutputTarget;
    using workspace::QueueOutputTarget;
    using workspace::TcpOutputTarget;
    using workspace::UnboundOutputTarget;
    struct Case {
        const char* name;
        std::optional<records::PresetRef> printer;
        PresetOutputTarget stored;
        QString queue;
        bool available;
        WorkspaceOutputTarget expected;
    };
    const auto physical = PresetOutputTarget::physicalQueue;
    // The rows follow the order of the decision. Without a listed user printer the target is
    // unbound and has no name. Then a stored file choice wins, then the custom class leads to TCP,
    // and last a queue counts only if it is both available and named. A queue that is missing here
    // keeps its name in the unbound target.
    const Case cases[] = {
        {"file wins over everything", userRef("queue"), PresetOutputTarget::printToFile, "Office",
         true, FileOutputTarget{}},
        {"custom printer, trimmed endpoint", userRef("tcp"), physical, "", false,
         TcpOutputTarget{"10.0.0.5", 9101}},
        {"available queue", userRef("queue"), physical, "Office", true,
         QueueOutputTarget{"Office"}},
        {"queue missing here", userRef("queue"), physical, "Office", false,
         UnboundOutputTarget{"Office"}},
        {"available but unnamed", userRef("queue"), physical, "", true, UnboundOutputTarget{""}},
        {"no printer, whatever is stored", std::nullopt, PresetOutputTarget::printToFile, "Office",
         true, UnboundOutputTarget{""}},
        {"deleted printer", userRef("gone"), PresetOutputTarget::printToFile, "Office", true,
         UnboundOutputTarget{""}},
        {"system printer is no selection", test::systemRef("queue"), physical, "Office", true,
         UnboundOutputTarget{""}},
    };
    for (const Case& c : cases) {
        // All four fields are written for each row, so nothing carries over from the one before.
        repository.local.printerRef = c.printer;
        repository.local.outputTarget = c.stored;
        repository.local.queueName = c.queue;
        repository.local.queueAvailable = c.available;
        model->load();
        EXPECT_EQ(model->outputTarget(), c.expected) << c.name;
        // A deleted or system printer in the stored state is an ordinary case and raises no error.
        EXPECT_EQ(error(), "<none>") << c.name;
        if (!model->selectedPrinter()) {
            // Without a listed printer nothing else stays selected and there is nothing to offer.
            EXPECT_FALSE(model->selectedPrinterRef()) << c.name;
            EXPECT_FALSE(model->selectedInkRef()) << c.name;
            EXPECT_FALSE(model->selectedQualityRef()) << c.name;
            EXPECT_TRUE(model->inks().isEmpty() && model->qualities().isEmpty()) << c.name;
        }
    }
}

TEST_F(WorkspaceDockViewModelTest, ADefectiveEndpointFallsBackToTheDefaults) {
    struct Case {
        QString host;
        int port;
        QString wantHost;
        int wantPort;
    };
    for (const Case& c : {Case{"", 0, "127.0.0.1", 9100}, Case{"   ", 70000, "127.0.0.1", 9100},
                          Case{"printer.lan", 65535, "printer.lan", 65535}}) {
        // Added again under the same id, so the model finds this row's endpoint when it loads.
        repository.addPrinter("tcp", "TCP printer", records::printer_class::custom, c.host, c.port);
        repository.local.printerRef = userRef("tcp");
        model->load();
        EXPECT_EQ(model->tcpHost(), c.wantHost);
        EXPECT_EQ(model->tcpPort(), c.wantPort) << c.port;
    }
}

TEST_F(WorkspaceDockViewModelTest, TheListsAreScopedToTheSelectedPrinter) {
    repository.inkRows["user:queue"].append(
        test::presetItem(PresetKind::ink, test::systemRef("ink-sys"), "Stock ink"));
    // Both stored choices point at incompatible presets, and the outcome differs: the quality
    // stays selected, the ink does not.
    repository.local.qualityRef = userRef("q-off");
    repository.local.inkRef = userRef("ink-off");
    model->load();

    QStringList inks;
    for (const records::PresetItem& ink : model->inks()) {
        inks.append(ink.name);
    }
    // Incompatible inks are left out, incompatible qualities kept for the menu to show disabled.
    EXPECT_EQ(inks, QStringList({"Ink A", "Ink B", "Stock ink"}));
    EXPECT_EQ(model->qualities().size(), 3);
    EXPECT_FALSE(model->selectedInkRef()) << "an ink the printer cannot use stays unselected";
    EXPECT_EQ(model->selectedQuality()->name, "Slow");
    EXPECT_EQ(model->selectedPrinter()->name, "Queue printer");
}

TEST_F(WorkspaceDockViewModelTest, TheStoredWidthIsClampedAndOnlyTheFirstLoadTakesIt) {
    // Each plain load takes the stored width: 300 is raised to 380, 600 is lowered to 520 and 450
    // is kept.
    for (const auto& [stored, expected] :
         {std::pair{300.0, 380.0}, {600.0, 520.0}, {450.0, 450.0}}) {
        repository.local.dockWidth = stored;
        model->load();
        EXPECT_EQ(model->dockWidth(), expected) << stored;
    }
    // 450 less 20 is 430. The repository then offers 500, and neither a project replacement nor a
    // refresh of the printers may take it, or the operator's drag would be lost.
    model->resizeBy(-20);
    repository.local.dockWidth = 500;
    model->reloadForProjectReplacement();
    EXPECT_EQ(model->dockWidth(), 430);
    model->refreshPresetKind(PresetKind::printer);
    EXPECT_EQ(model->dockWidth(), 430);
}

TEST_F(WorkspaceDockViewModelTest, DraggingStaysWithinTheBoundsAndIsQuietAtThem) {
    loaded();
    // 400 less 50 would be 350 and stops at 380, which is still a change of 20 and is announced
    // once.
    model->resizeBy(-50);
    EXPECT_EQ(model->dockWidth(), 400 - 20);
    EXPECT_EQ(notifications, 1);
    model->resizeBy(-50);
    EXPECT_EQ(notifications, 1) << "nothing changes at the lower bound";
    // 380 plus 200 would be 580 and stops at 520. The further step of 1 changes nothing, so the
    // count stays at two.
    model->resizeBy(200);
    EXPECT_EQ(model->dockWidth(), 520);
    model->resizeBy(1);
    EXPECT_EQ(notifications, 2);
    EXPECT_TRUE(model->localSettingsDirty());
}

// The changes fall at 0, 300 and 600 milliseconds, and each one starts the delay again, so the
// save is due one full delay after the resize.
TEST_F(WorkspaceDockViewModelTest, ABurstOfChangesSavesOnceAfterTheLast) {
    loaded();
    model->selectInk(userRef("ink-b"));
    scheduler.advance(std::chrono::milliseconds(300));
    model->selectQuality(userRef("q-b"));
    scheduler.advance(std::chrono::milliseconds(300));
    model->resizeBy(40);
    // One millisecond short of the deadline, which pins the delay from below; the next advance
    // pins it from above.
    scheduler.advance(kSaveDelay - std::chrono::milliseconds(1));
    EXPECT_EQ(saves, 0);
    EXPECT_TRUE(model->autoSavePending());

    scheduler.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(logged("saveWorkspaceLocalSettings"),
              QStringList{"saveWorkspaceLocalSettings true 440"});
    EXPECT_FALSE(model->localSettingsDirty());
    EXPECT_FALSE(model->autoSavePending());
    // The engine took each choice as it was made.
    EXPECT_EQ(logged("select"), QStringList({"select ink user:ink-b", "select quality user:q-b"}));
    // The ink and the quality each change the configuration. The width is the dock's own matter
    // and does not call the page.
    EXPECT_EQ(configured, 2);
    scheduler.advance(kSaveDelay * 4);
    EXPECT_EQ(saves, 1);
}

TEST_F(WorkspaceDockViewModelTest, AFailedSaveStaysDirtyUntilTheNextChange) {
    struct Case {
        bool saveResult;
        const char* failing;
        std::string error;
    };
    // A save has two parts that can fail: the page's callback returning false, and the repository
    // throwing while it writes the local settings.
    for (const Case& c :
         {Case{false, "", "Bad state: Unable to save the current print settings."},
          Case{true, "saveWorkspaceLocalSettings", "saveWorkspaceLocalSettings: disk full"}}) {
        repository.failing.clear();
        // An empty name means that no repository operation fails in this row.
        if (*c.failing) {
            repository.failing[c.failing] = "disk full";
        }
        saveResult = c.saveResult;
        // Not covered by loaded(), so it is reset here to count this row's saves alone.
        saves = 0;
        loaded();
        model->resizeBy(10);
        scheduler.advance(kSaveDelay);
        EXPECT_EQ(error(), c.error);
        EXPECT_TRUE(model->localSettingsDirty());
        // Much more time passes without a change. The settings stay dirty, yet nothing is
        // scheduled until the operator does something.
        scheduler.advance(kSaveDelay * 4);
        EXPECT_EQ(saves, 1) << "no retry of its own";
        // After the last row this leaves a save pending, and it is the one that succeeds below
        // once the failures are lifted.
        model->resizeBy(-10);
    }
    repository.failing.clear();
    saveResult = true;
    scheduler.advance(kSaveDelay);
    EXPECT_EQ(error(), "<none>");
    EXPECT_FALSE(model->localSettingsDirty());
}

TEST_F(WorkspaceDockViewModelTest, ChoicesThatAreNotOfferedDoNothingAtAll) {
    loaded();
    model->selectInk(userRef("ink-off"));    // listed but incompatible
    model->selectInk(userRef("ink-a"));      // already selected
    model->selectInk(userRef("nowhere"));    // not listed
    model->selectQuality(userRef("q-off"));  // listed but incompatible
    model->selectPrinter(userRef("queue"));  // already selected
    // The id matches a listed printer, but the reference is a system one, and the whole reference
    // has to match.
    model->selectPrinter(test::systemRef("tcp"));
    model->selectTcpEndpoint();  // not a custom printer
    model->setCategory(workspace::WorkspaceSettingsCategory::layout);
    EXPECT_EQ(notifications, 0);
    // The log is part of the failure message, so an unexpected call can be identified straight
    // away.
    EXPECT_TRUE(logged("select").isEmpty() && logged("save").isEmpty())
        << repository.log.join(", ").toStdString();
    EXPECT_FALSE(model->autoSavePending());
}

TEST_F(WorkspaceDockViewModelTest, SelectingAPrinterRescopesEverythingAndTellsThePage) {
    repository.inkRows["user:tcp"] = {test::presetItem(PresetKind::ink, userRef("ink-t"), "T")};
    loaded();
    model->selectPrinter(userRef("tcp"));

    EXPECT_EQ(configured, 1);
    // Lists, selection and target all change, but listeners hear of it once, when everything fits
    // together again.
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(model->selectedPrinter()->name, "TCP printer");
    EXPECT_EQ(model->outputTarget(),
              WorkspaceOutputTarget(workspace::TcpOutputTarget{"10.0.0.5", 9101}));
    EXPECT_FALSE(model->selectedInkRef()) << "the queue printer's ink is not one of this printer's";
    EXPECT_EQ(model->inks().size(), 1);
    EXPECT_FALSE(model->usesWindowsQueue());
    EXPECT_TRUE(model->canEditTcpEndpoint());
    // Physical output means a queue on this computer, so it is off for a printer reached over TCP.
    EXPECT_FALSE(model->physicalOutputEnabled());
    EXPECT_EQ(logged("supportedPrinterQueues").size(), 1);
    EXPECT_TRUE(model->autoSavePending());
}

// A project made for a printer this workspace lacks is no dead end: choosing the selected
// printer again hands it to the project, while a project that fits it changes nothing.
TEST_F(WorkspaceDockViewModelTest, ChoosingTheSelectedPrinterAgainHandsItToAProjectMadeForAnother) {
    bool projectMismatch = false;
    // The model asks this function when a printer is chosen, so changing the local variable
    // changes the answer without loading again.
    model->setProjectMismatch([&] { return projectMismatch; });
    loaded();
    model->selectPrinter(userRef("queue"));
    // The trailing blank keeps output target entries out of the match.
    EXPECT_TRUE(logged("select ").isEmpty());
    EXPECT_EQ(configured, 0);

    projectMismatch = true;
    model->selectPrinter(userRef("queue"));
    EXPECT_EQ(logged("select "), QStringList{"select printer user:queue"});
    EXPECT_EQ(configured, 1) << "the page reloads the settings the engine gave the project";
    EXPECT_EQ(model->selectedPrinterRef(), userRef("queue"));
    // The selection is the same as before, but the project has received it, so this counts as a
    // change to be saved.
    EXPECT_TRUE(model->autoSavePending());
}

TEST_F(WorkspaceDockViewModelTest, AFailedChangeShowsItsTextStartsNoSaveAndTheNextSuccessClearsIt) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<void(WorkspaceDockViewModel&)> act;
        std::string error;
    };
    // Each row arms its failure only after loading, so that loading itself succeeds and the error
    // comes from the action alone.
    const Case cases[] = {
        {"engine refuses", [this] { repository.failing["select"] = "boom"; },
         [](auto& m) { m.selectInk(userRef("ink-b")); }, "select: boom"},
        {"output refused", [this] { repository.failing["selectOutputTarget"] = "no"; },
         [](auto& m) { m.selectPrintToFile(); }, "selectOutputTarget: no"},
    };
    for (const Case& c : cases) {
        repository.failing.clear();
        loaded();
        c.prepare();
        c.act(*model);
        EXPECT_EQ(error(), c.error) << c.name;
        // The error text is the only thing announced, and it is announced once.
        EXPECT_EQ(notifications, 1) << c.name;
        EXPECT_FALSE(model->autoSavePending()) << c.name;
        EXPECT_FALSE(model->localSettingsDirty()) << c.name;
    }
    // No reload happens in between, so it is the success itself that clears the error left by the
    // last row.
    repository.failing.clear();
    model->selectPrintToFile();
    EXPECT_EQ(error(), "<none>");
    EXPECT_EQ(model->outputTarget(), WorkspaceOutputTarget(workspace::FileOutputTarget{}));
}

TEST_F(WorkspaceDockViewModelTest, OutputChoicesNeedWhatThePrinterOffers) {
    loaded();
    EXPECT_TRUE(model->physicalOutputEnabled());
    // Going to the file and back shows that the queue's name survives the detour.
    model->selectPrintToFile();
    model->selectPhysicalQueue();
    EXPECT_EQ(logged("selectOutputTarget"),
              QStringList({"selectOutputTarget user:queue file",
                           "selectOutputTarget user:queue physical"}));
    EXPECT_EQ(model->outputTarget(), WorkspaceOutputTarget(workspace::QueueOutputTarget{"Office"}));

    // Choosing the current target again goes through the engine again.
    model->selectPhysicalQueue();
    EXPECT_EQ(logged("selectOutputTarget").size(), 3);

    // The physical choice depends on the queue being available, while the file choice needs no
    // more than a selected printer.
    repository.local.queueAvailable = false;
    loaded();
    model->selectPhysicalQueue();
    EXPECT_TRUE(logged("selectOutputTarget").isEmpty()) << "the queue is not on this computer";
    repository.local.printerRef.reset();
    loaded();
    model->selectPrintToFile();
    EXPECT_TRUE(logged("selectOutputTarget").isEmpty()) << "no printer";
}

TEST_F(WorkspaceDockViewModelTest, TheTcpEndpointIsCheckedStoredAndSelected) {
    struct Case {
        QString host;
        // Wider than the port the model keeps, so a value out of range is judged as it was given,
        // before any narrowing.
        qint64 port;
        bool accepted;
    };
    // The accepted ports lie on the limits, 1 and 65535, and the refused ones just outside them at
    // 0, -1 and 65536. A blank host is refused even with a good port.
    const Case cases[] = {
        {"   ", 9100, false}, {"host", 0, false},  {"host", 65536, false},
        {"", 65535, false},   {"host", -1, false}, {" 192.168.1.9 ", 65535, true},
        {"host", 1, true},
    };
    repository.local.printerRef = userRef("tcp");
    for (const Case& c : cases) {
        loaded();
        const bool result = model->updateTcpEndpoint(c.host, c.port);
        EXPECT_EQ(result, c.accepted) << c.host.toStdString() << " " << c.port;
        // One notification either way: a refusal announces its error, and a success announces the
        // written endpoint and the new target together.
        EXPECT_EQ(notifications, 1);
        if (!c.accepted) {
            EXPECT_EQ(error(), "Printer TCP host or port is invalid.");
            EXPECT_TRUE(repository.log.filter("save").isEmpty());
            continue;
        }
        const QString host = c.host.trimmed();
        EXPECT_EQ(error(), "<none>");
        // The draft holds the trimmed host, so the blanks never reach the stored preset.
        EXPECT_EQ(repository.drafts.at("user:tcp").tcpHost, host);
        EXPECT_EQ(repository.drafts.at("user:tcp").tcpPort, c.port);
        EXPECT_EQ(model->outputTarget(),
                  WorkspaceOutputTarget(workspace::TcpOutputTarget{host, int(c.port)}));
        EXPECT_EQ(model->tcpHost(), host);
        EXPECT_EQ(logged("saveEditorDraft"), QStringList{"saveEditorDraft"});
    }

    // A printer that is not reached over TCP keeps its preset untouched, without an error.
    repository.local.printerRef = userRef("queue");
    loaded();
    EXPECT_FALSE(model->updateTcpEndpoint("host", 9100));
    EXPECT_EQ(notifications, 0);
    EXPECT_EQ(error(), "<none>");
}

TEST_F(WorkspaceDockViewModelTest, ATcpEndpointThatCannotBeWrittenReportsWhy) {
    repository.local.printerRef = userRef("tcp");
    loaded();
    repository.failing["saveEditorDraft"] = "read-only";
    EXPECT_FALSE(model->updateTcpEndpoint("host", 9200));
    EXPECT_EQ(error(), "saveEditorDraft: read-only");
    // A failed write leaves the old endpoint in force, so the model never shows a port that was
    // not stored.
    EXPECT_EQ(model->tcpPort(), 9101);

    // The endpoint was stored; failing to select it afterwards still counts as written.
    repository.failing = {{"selectOutputTarget", "busy"}};
    // The result tells whether the endpoint was written, not whether it was selected, and the
    // error can be set although it is true.
    EXPECT_TRUE(model->updateTcpEndpoint("host", 9200));
    EXPECT_EQ(model->tcpPort(), 9200);
    EXPECT_EQ(error(), "selectOutputTarget: busy");
}

TEST_F(WorkspaceDockViewModelTest, RefreshingAKindRereadsOnlyWhatThatKindNeeds) {
    repository.local.printerRef.reset();
    // A stored file target without a printer tells the two paths apart: a load scopes it away to
    // unbound, a driver refresh does not.
    repository.local.outputTarget = PresetOutputTarget::printToFile;
    model->load();
    EXPECT_EQ(model->outputTarget(), WorkspaceOutputTarget(workspace::UnboundOutputTarget{}));

    repository.log.clear();
    model->refreshPresetKind(PresetKind::driver);
    EXPECT_EQ(repository.log, QStringList{"workspaceLocalState"});
    // Without scoping, the target is what the stored state says.
    EXPECT_EQ(model->outputTarget(), WorkspaceOutputTarget(workspace::FileOutputTarget{}));

    repository.local.printerRef = userRef("queue");
    repository.log.clear();
    // The printer set just before is picked up here, because the stored state is read again and
    // the qualities are listed for it.
    model->refreshPresetKind(PresetKind::quality);
    EXPECT_TRUE(repository.log.filter("inks").isEmpty());
    EXPECT_EQ(repository.log.filter("qualities").size(), 1);
    EXPECT_EQ(model->qualities().size(), 3);
    // The page is called only when the refresh is given true as its second argument.
    EXPECT_EQ(configured, 0);
}

TEST_F(WorkspaceDockViewModelTest, ARefreshJoinsItsOwnFailureAndThePagesOnSeparateLines) {
    loaded();
    repository.failing["printers"] = "gone";
    configurationFailure = "Failed to save settings";
    // The page is still called although reading the printers failed, so both errors arise in one
    // refresh and are joined, the model's own first.
    model->refreshPresetKind(PresetKind::printer, true);
    EXPECT_EQ(error(), "printers: gone\nBad state: Failed to save settings");
    EXPECT_EQ(notifications, 1);

    repository.failing.clear();
    configurationFailure.reset();
    model->refreshPresetKind(PresetKind::printer, true);
    EXPECT_EQ(error(), "<none>");
    // The first call was counted before it threw, so the two refreshes make two.
    EXPECT_EQ(configured, 2);
}

TEST_F(WorkspaceDockViewModelTest, DisposingDropsThePendingSaveAndEverythingAfter) {
    loaded();
    model->resizeBy(30);
    // The resize has a save waiting, and disposal has to withdraw it, or the timer would call back
    // into a model that is finished.
    model->dispose();
    scheduler.advance(kSaveDelay * 2);
    EXPECT_EQ(saves, 0);
    // Each entry point is tried after disposal and must return without touching the repository,
    // the page or the log.
    model->saveLocalSettings();
    model->selectInk(userRef("ink-b"));
    model->refreshPresetKind(PresetKind::ink, true);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(configured, 0);
    EXPECT_TRUE(repository.log.isEmpty());
}

TEST_F(WorkspaceDockViewModelTest, APageThatDisposesTheModelInACallbackStopsItThere) {
    loaded();
    disposeIn = "configured";
    model->selectInk(userRef("ink-b"));
    // The engine had already taken the ink when the callback ran. Everything that would follow,
    // the autosave, the notification and any error, is dropped.
    EXPECT_EQ(logged("select"), QStringList{"select ink user:ink-b"});
    EXPECT_FALSE(model->autoSavePending()) << "the change's autosave went with the model";
    EXPECT_FALSE(model->error());
    EXPECT_EQ(notifications, 0);
}

TEST_F(WorkspaceDockViewModelTest, APageThatDisposesTheModelWhileSavingStopsTheSave) {
    loaded();
    model->resizeBy(30);
    // Set only after the resize, so the disposal happens inside the save that the timer starts.
    disposeIn = "save";
    scheduler.advance(kSaveDelay);
    EXPECT_EQ(saves, 1);
    // The page saves before the local settings are written, and the model has to check for
    // disposal between the two.
    EXPECT_TRUE(logged("saveWorkspaceLocalSettings").isEmpty());
    EXPECT_EQ(notifications, 1) << "only the resize";
}

TEST_F(WorkspaceDockViewModelTest, TheCategoryAndTheMenuAreStateOfTheirOwn) {
    loaded();
    model->setCategory(workspace::WorkspaceSettingsCategory::white);
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(model->autoSavePending()) << "the category is stored nowhere";

    int menuChanges = 0;
    // The menu controller sends its own signal, so opening the menu does not have to redraw what
    // depends on the model.
    QObject::connect(&model->connectionMenuController(), &core::Observable::changed,
                     [&] { ++menuChanges; });
    model->openConnectionMenu();
    // The menu is already open, so the second call changes nothing and is not announced. With the
    // toggle that closes it, the count ends at two.
    model->openConnectionMenu();
    EXPECT_TRUE(model->connectionMenuController().isOpen());
    model->connectionMenuController().toggle();
    EXPECT_FALSE(model->connectionMenuController().isOpen());
    EXPECT_EQ(menuChanges, 2);
}

}  // namespace
