// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The repository over the gateway and the bridge, with the fake engine underneath.
#include <gtest/gtest.h>

#include "fake_settings_sync.h"
#include "ffi_test_support.h"
#include "models/ffi_preset_repository.h"
#include "models/maintenance_lock.h"
#include "models/settings_sync.h"
#include "preset_engine.h"
#include "support/thrown.h"

using namespace vesk;
using records::PresetKind;
using records::PresetOrigin;
using records::PresetRef;
using test::failureOf;

namespace {

const QString kPrinter = QStringLiteral("user:00000000-0000-0000-0000-000000000001");
// Stands in wherever a well-formed user reference must differ from the expected one: as a foreign
// owner, as the wrong preset in a draft and as the new reference of a copy.
const QString kOtherPrinter = QStringLiteral("user:00000000-0000-0000-0000-000000000009");
const QString kPreset = QStringLiteral("user:00000000-0000-0000-0000-000000000002");

// Runs the real repository, gateway and wrapper over a scripted engine. A test sets the answers in
// presets, calls the repository, then checks the result, the failure text or the log in
// presets.calls. The answers stay set until they are changed, so later steps of a test build on
// earlier ones.
class PresetRepositoryTest : public test::WrapperTest {
protected:
    PresetRepositoryTest() {
        presets.scheduler = &scheduler;
        // The symbols are defined in the constructor because SetUp, which initializes the wrapper
        // and creates the controller, runs after it.
        engine.define(test::presetSymbols());
    }

    void SetUp() override { initializeAndCreate(); }

    // A draft the engine answers: its kind, reference and owner, the rest left zero.
    void answerDraft(int kind, QString ref, QString owner = kPrinter, int origin = 1) {
        // Captures by value, because the engine calls this after answerDraft has returned, when
        // references to its parameters would dangle.
        presets.fillDraft = [=](RipPresetEditorDraft& block) {
            block.kind = kind;
            block.ref = test::PresetEngine::text(ref.toStdString());
            block.ownerRef = test::PresetEngine::text(owner.toStdString());
            block.origin = origin;
            // Fixed for every kind. A test that wants a printer class lists "driver-a" in
            // presets.drivers; without that entry the class is empty.
            block.driverId = test::PresetEngine::text("driver-a");
        };
    }

    test::PresetEngine presets;
    models::FfiPresetRepository repository{models::RipPresetGateway(*wrapper), *wrapper};
    const PresetRef printer = PresetRef::parse(kPrinter);
};

// Lists are checked row by row against the request. Origin code 0 goes with "system:" and 1 with
// "user:", printers must be user-owned, and inks and qualities must name the printer they were
// asked for.
TEST_F(PresetRepositoryTest, PresetListsMustFitWhatWasAsked) {
    using Spec = test::PresetRowSpec;
    struct Case {
        const char* name;
        PresetKind kind;
        Spec row;
        QString outcome;  // "ok" or the exception's text form
    };
    const std::string printerText = kPrinter.toStdString();
    // A row gives reference, name, detail, source, owner and origin code, in that order.
    // "system:ink" with code 1 contradicts its prefix, while 7 is no origin at all, so the two get
    // different messages.
    const std::vector<Case> cases = {
        {"a user printer", PresetKind::printer, Spec{}, "ok"},
        {"an ink of the printer", PresetKind::ink,
         Spec{"system:ink", "Ink", "", "", printerText, 0}, "ok"},
        {"a system printer", PresetKind::printer, Spec{"system:p", "P", "", "", "", 0},
         "load printer: FormatException: Native printer preset is not user-owned."},
        {"an origin code that disagrees", PresetKind::ink,
         Spec{"system:ink", "Ink", "", "", printerText, 1},
         "load ink: FormatException: Native preset metadata is inconsistent."},
        {"an unknown origin code", PresetKind::ink,
         Spec{"system:ink", "Ink", "", "", printerText, 7},
         "load ink: FormatException: Invalid native preset origin: 7"},
        {"an ink of another printer", PresetKind::ink,
         Spec{"system:ink", "Ink", "", "", kOtherPrinter.toStdString(), 0},
         "load ink: FormatException: Native preset printer owner is inconsistent."},
        {"a quality without owner", PresetKind::quality, Spec{"system:q", "Q", "", "", "", 0},
         "load quality: FormatException: Native preset printer owner is inconsistent."},
        {"a source that does not parse", PresetKind::quality,
         Spec{"system:q", "Q", "", "bad", printerText, 0},
         "load quality: FormatException: Invalid preset reference: bad"},
        {"a hostile reference", PresetKind::printer, Spec{"user:../../x", "P", "", "", "", 1},
         "load printer: FormatException: Invalid preset reference id: user:../../x"},
    };
    for (const Case& c : cases) {
        // Replaces the rows instead of adding to them, so a failure can come from this case's row
        // alone.
        presets.presetRows = {c.row};
        const QString failure = failureOf([&] {
            // Inks and qualities are asked for kPrinter, which is why a row owned by
            // kOtherPrinter, or by nobody, is refused. The lists themselves are dropped, since
            // just the failure matters here.
            c.kind == PresetKind::printer ? repository.printers()
            : c.kind == PresetKind::ink   ? repository.inks(printer)
                                          : repository.qualities(printer);
        });
        EXPECT_EQ(failure == test::kNothingThrown ? QString("ok") : failure, c.outcome) << c.name;
    }
    // The last two values, the flag and its text, reach the item unchanged along with the detail,
    // and an empty source is accepted.
    presets.presetRows = {
        {"system:ink", "Ink", "Detail", "", kPrinter.toStdString(), 0, false, "too wide"}};
    EXPECT_EQ(repository.inks(printer),
              (QList<records::PresetItem>{{PresetKind::ink, PresetRef::parse("system:ink"), "Ink",
                                           "Detail", false, "too wide"}}));
    presets.presetRows.clear();
    // A status of 1 turns the engine's own error text into an FfiException, which the repository
    // prefixes with the operation.
    presets.presetStatus = 1;
    presets.presetError = "not ready";
    EXPECT_EQ(failureOf([&] { repository.qualities(printer); }),
              "load quality: FfiException: not ready");
}

// The engine's answer is not taken on faith: kind, reference and, for a quality, the owning
// printer must match what was asked. A quality asked for without a printer is refused even though
// its answer names one.
TEST_F(PresetRepositoryTest, DraftsMustBeTheOnesAsked) {
    // The same preset is asked for in each case; what changes is the requested kind, the owner and
    // the engine's answer. For "another kind" the reference is right and kind 1 answers a request
    // for a printer, so the kind is what fails.
    const PresetRef preset = PresetRef::parse(kPreset);
    struct Case {
        const char* name;
        PresetKind kind;
        int answerKind;
        QString answerRef;
        QString owner;
        std::optional<PresetRef> askedOwner;
        QString outcome;
    };
    const std::vector<Case> cases = {
        {"a quality of its printer", PresetKind::quality, 2, kPreset, kPrinter, printer, "ok"},
        {"a quality asked without printer",
         PresetKind::quality,
         2,
         kPreset,
         kPrinter,
         {},
         "load quality editor: FormatException: Native quality owner is inconsistent."},
        {"a quality of another printer", PresetKind::quality, 2, kPreset, kOtherPrinter, printer,
         "load quality editor: FormatException: Native quality owner is inconsistent."},
        {"another preset",
         PresetKind::ink,
         1,
         kOtherPrinter,
         kPrinter,
         {},
         "load ink editor: FormatException: Native preset draft is inconsistent."},
        {"another kind",
         PresetKind::printer,
         1,
         kPreset,
         kPrinter,
         {},
         "load printer editor: FormatException: Native preset draft kind is inconsistent."},
    };
    for (const Case& c : cases) {
        answerDraft(c.answerKind, c.answerRef, c.owner);
        const QString failure =
            failureOf([&] { repository.editorDraft(c.kind, preset, c.askedOwner); });
        EXPECT_EQ(failure == test::kNothingThrown ? QString("ok") : failure, c.outcome) << c.name;
    }
    // The log is emptied first, so that finding it empty afterwards proves a driver draft is
    // refused without asking the engine.
    presets.calls.clear();
    EXPECT_EQ(failureOf([&] { repository.editorDraft(PresetKind::driver, preset); }),
              "load driver editor: Driver profiles are read-only.");
    EXPECT_TRUE(presets.calls.empty());

    // The draft carries no class of its own. It is found by matching the draft's "driver-a"
    // against the listed drivers.
    answerDraft(0, kPreset);
    presets.drivers = {{"driver-a", "A", "vesk_original"}};
    const auto draft = std::get<records::PrinterPresetEditorDraft>(
        repository.editorDraft(PresetKind::printer, preset));
    EXPECT_EQ(draft.printerClass, "vesk_original");
    // The request carries the kind code, the quoted reference and null for the printer that was
    // not given.
    EXPECT_EQ(presets.calls.back(), "get_draft 0 \"" + kPreset.toStdString() + "\" null");

    // A draft the engine declines is reported with its text alone, without the exception name that
    // a failed preset list shows.
    presets.draftAnswer = false;
    presets.draftError = "no such preset";
    EXPECT_EQ(failureOf([&] { repository.editorDraft(PresetKind::ink, preset); }),
              "load ink editor: no such preset");
}

// Saving in place must return the reference that was sent, while saving as a new preset may return
// another one. In both cases it must be a user reference.
TEST_F(PresetRepositoryTest, SavedReferencesMustBeUserOnesAndTheSameUnlessSavedAs) {
    const records::InkPresetEditorDraft ink{.ref = PresetRef::parse(kPreset), .name = "Ink"};
    struct Case {
        // May hold no text at all. A missing reference is read as an empty one, which then fails
        // to parse.
        test::Text answer;
        bool saveAs;
        QString outcome;
    };
    // kOtherPrinter is accepted with saveAs and refused without it, so the flag alone decides.
    // "system:ink" is refused even with saveAs, since a saved preset belongs to the user.
    const std::vector<Case> cases = {
        {kPreset.toStdString(), false, kPreset},
        {kOtherPrinter.toStdString(), true, kOtherPrinter},
        {kOtherPrinter.toStdString(), false,
         "save ink editor: FormatException: Native saved preset ref is inconsistent."},
        {"system:ink", true,
         "save ink editor: FormatException: Native saved preset ref is inconsistent."},
        {std::nullopt, true, "save ink editor: FormatException: Invalid preset reference: "},
    };
    for (const Case& c : cases) {
        presets.savedRef = c.answer;
        // Filled just when the save returns. A successful case is therefore compared by the
        // returned reference, and a failed one by its failure text.
        QString saved;
        const QString failure =
            failureOf([&] { saved = repository.saveEditorDraft(ink, c.saveAs).value(); });
        EXPECT_EQ(failure == test::kNothingThrown ? saved : failure, c.outcome);
    }
    presets.saveAnswer = false;
    presets.saveError = "name taken";
    EXPECT_EQ(failureOf([&] { repository.saveEditorDraft(ink, true); }),
              "save ink editor: name taken");
}

// These checks look at the kind and at the origin of the reference, before any call goes out.
TEST_F(PresetRepositoryTest, GuardsRefuseBeforeTheEngineIsAsked) {
    const PresetRef systemInk(PresetOrigin::system, "ink");
    // Deleting a driver is refused even with a user reference, so the kind counts as well as the
    // origin. Creating a printer needs a driver reference, so a system one will not do.
    const std::vector<std::pair<std::function<void()>, QString>> refusals = {
        {[&] { repository.deletePreset(PresetKind::ink, systemInk); },
         "delete ink: Only user presets can be deleted."},
        {[&] { repository.deletePreset(PresetKind::driver, printer); },
         "delete driver: Only user presets can be deleted."},
        {[&] { repository.select(PresetKind::driver, PresetRef::driver("d")); },
         "select driver: Only user printer references can be selected."},
        {[&] { repository.select(PresetKind::printer, systemInk); },
         "select printer: Only user printer references can be selected."},
        {[&] { repository.createPrinter({.driverRef = systemInk, .name = "P"}); },
         "create printer: A driver profile reference is required."},
    };
    for (const auto& [call, text] : refusals) {
        EXPECT_EQ(failureOf(call), text);
    }
    // No refusal may leave a trace in the log; a guard moved behind the engine call would fail
    // here.
    EXPECT_TRUE(presets.calls.empty());

    // The rule for printers does not extend to qualities: a system quality can be selected. The
    // deletion passes a printer's reference as a quality, which goes through because the guard
    // sees a user origin and cannot tell what the id names.
    repository.select(PresetKind::quality, PresetRef(PresetOrigin::system, "q"));
    repository.deletePreset(PresetKind::quality, printer);
    EXPECT_EQ(presets.calls,
              (std::vector<std::string>{"select 2 \"system:q\"",
                                        "delete 2 \"" + kPrinter.toStdString() + "\""}));
    // The engine gives no reason for a refused selection, so the message is a fixed one.
    presets.selectAnswer = false;
    EXPECT_EQ(failureOf([&] { repository.select(PresetKind::ink, printer); }),
              "select ink: Preset selection failed.");
}

// Each change is tried twice, first with the push refused and then with it allowed. An operation
// that changes the configuration belongs in this list, or nothing here checks that it pushes
// first.
TEST_F(PresetRepositoryTest, AChangeOfConfigurationPushesTheWaitingEditsFirstAndStopsWhenRefused) {
    test::FakeSettingsSync edits;
    repository.setPendingEdits(&edits);
    const records::InkPresetEditorDraft ink{.ref = PresetRef::parse(kPreset), .name = "Ink"};
    // Matches the reference of the ink below, so that saving in place is not refused for its
    // answer.
    presets.savedRef = kPreset.toStdString();
    // The arguments satisfy the repository's own guards, so in the first try nothing but the
    // refused push can stop a change.
    const struct {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"select", [&] { repository.select(PresetKind::ink, printer); }},
        {"delete", [&] { repository.deletePreset(PresetKind::quality, printer); }},
        {"save", [&] { repository.saveEditorDraft(ink, false); }},
        {"output target",
         [&] { repository.selectOutputTarget(printer, records::PresetOutputTarget::printToFile); }},
        {"create printer",
         [&] { repository.createPrinter({.driverRef = PresetRef::driver("d"), .name = "P"}); }},
        {"delete ICC", [&] { repository.deleteImportedIccProfile("/icc/a.icc"); }},
    };
    // The fake engine keeps its records in three containers, and the sum grows whichever of them a
    // change lands in. Watching calls alone could miss a save or a creation.
    const auto heard = [&] {
        return presets.calls.size() + presets.saved.size() + presets.created.size();
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        edits.pushes = 0;
        edits.refusal = models::kSettingsNotAppliedError;
        const std::size_t before = heard();
        // The text has no operation in front, unlike the engine's failures: a refused push comes
        // out as it is.
        EXPECT_EQ(failureOf(c.change), "Bad state: Failed to save settings");
        EXPECT_EQ(heard(), before) << "the engine was asked after a refused push";

        // Allows the second try. The counter was reset once per change, so the total is 2: one
        // push that was refused and one that went through.
        edits.refusal.reset();
        // Whether the engine then accepts the change does not matter here, so a failure is
        // swallowed and only the records are compared.
        static_cast<void>(failureOf(c.change));
        EXPECT_EQ(edits.pushes, 2);
        EXPECT_GT(heard(), before) << "the change went on after the push";
    }

    // Reading what the engine stores pushes nothing, nor does a project's remap, which replaces
    // the settings edits and all.
    edits.pushes = 0;
    static_cast<void>(repository.printers());
    // No draft answer has been set up, so a failure is tolerated: the point is the push count, not
    // the draft.
    static_cast<void>(failureOf([&] { repository.editorDraft(PresetKind::printer, printer); }));
    static_cast<void>(repository.workspaceLocalState());
    static_cast<void>(failureOf([&] { repository.acceptCurrentProjectRemap(); }));
    EXPECT_EQ(edits.pushes, 0);
}

TEST_F(PresetRepositoryTest, PrintersAndQueuesMustNameTheRightOrigins) {
    const records::PrinterCreateDraft draft{.driverRef = PresetRef::driver("custom"),
                                            .name = "Press",
                                            .tcpHost = "127.0.0.1",
                                            .tcpPort = 9100};
    // The reference comes from the engine's answer, not from the draft, and is checked for a user
    // origin before it is returned.
    EXPECT_EQ(repository.createPrinter(draft).value(), "user:00000000-0000-0000-0000-0000000000aa");
    // The whole reference is sent, with its "driver:" prefix, unlike the flat preset draft, which
    // holds the bare driver id.
    EXPECT_EQ(presets.created.back().at("driverRef"), "\"driver:custom\"");
    presets.createRef = "system:p";
    EXPECT_EQ(failureOf([&] { repository.createPrinter(draft); }),
              "create printer: FormatException: Native printer ref is not user-owned.");

    presets.queues = {{"cups://a", "A", "M", "driver:d"}};
    EXPECT_EQ(repository.supportedPrinterQueues().at(0).driverRef, PresetRef::driver("d"));
    // "system:d" parses as a reference, but a queue must point to a driver, so the origin is what
    // fails.
    presets.queues = {{"cups://a", "A", "M", "system:d"}};
    EXPECT_EQ(failureOf([&] { repository.supportedPrinterQueues(); }),
              "load supported queues: FormatException: Native supported queue driver reference "
              "is inconsistent.");
    // An invalid array is reported as such, and the unsuitable row still set from the step above
    // no longer plays a part.
    presets.queueArray = false;
    EXPECT_EQ(failureOf([&] { repository.supportedPrinterQueues(); }),
              "load supported queues: FormatException: Native supported printer queue array is "
              "invalid.");
}

TEST_F(PresetRepositoryTest, TheWorkspaceStateReadsEmptyReferencesAsNoneAndRefusesUnknownTargets) {
    presets.statePrinter = kPrinter.toStdString();
    presets.stateQueue = "cups://q";
    // Code 1 means printing to a file, both when it is read here and when selectOutputTarget sends
    // it further down. The ink is left unset and has to read as none.
    presets.stateTarget = 1;
    presets.stateDockWidth = 400;
    const records::WorkspacePresetLocalState state = repository.workspaceLocalState();
    EXPECT_EQ(state.printerRef, printer);
    EXPECT_EQ(state.inkRef, std::nullopt);
    EXPECT_EQ(state.outputTarget, records::PresetOutputTarget::printToFile);
    EXPECT_EQ(state.queueName, "cups://q");
    EXPECT_EQ(state.dockWidth, 400);
    // The codes are not clamped: 2 matches no target and raises a RangeError, so a new target
    // needs its code added to the conversion.
    presets.stateTarget = 2;
    EXPECT_EQ(failureOf([&] { repository.workspaceLocalState(); }),
              "load workspace local state: RangeError: Invalid output target code: 2");
    // The target goes back to a valid code first, so that the reference is the one thing wrong. An
    // empty reference means none, but "quality", which has no origin prefix, is an error.
    presets.stateTarget = 0;
    presets.stateQuality = "quality";
    EXPECT_EQ(failureOf([&] { repository.workspaceLocalState(); }),
              "load workspace local state: FormatException: Invalid preset reference: quality");

    repository.selectOutputTarget(printer, records::PresetOutputTarget::printToFile);
    EXPECT_EQ(presets.calls.back(), "select_output_target \"" + kPrinter.toStdString() + "\" 1");
    // The engine just says no here, so the failure text is fixed and carries no reason.
    presets.settingsAnswer = false;
    EXPECT_EQ(failureOf([&] { repository.saveWorkspaceLocalSettings(true, 420); }),
              "save workspace local settings: Local settings save failed.");
}

// An import yields a path, and the item returned is the catalogue entry with that path. The steps
// change one side at a time: the catalogue, then the poll.
TEST_F(PresetRepositoryTest, AnImportedProfileIsLookedUpInTheCatalogue) {
    presets.iccCatalogue =
        R"([{"path":"/icc/base.icc","name":"Base","isSystem":true,"isManaged":false},)"
        R"({"path":"/user/icc/imported.icc","name":"Mine","isSystem":false,"isManaged":true}])";
    // The import is a coroutine, so drive runs it on the fake scheduler and the outcome holds
    // either its value or its error. The second entry is chosen by its path under /user/icc, not
    // by the source file in /art.
    auto outcome = drive(scheduler, repository.importIccProfile("/art/mine.icc"));
    ASSERT_TRUE(outcome->done);
    ASSERT_FALSE(outcome->error) << outcome->errorText().toStdString();
    EXPECT_EQ(*outcome->value,
              (records::IccProfileItem{"/user/icc/imported.icc", "Mine", false, true}));

    // The import itself still succeeds, but its path is not in the empty list, and that counts as
    // a failed import instead of giving an empty item.
    presets.iccCatalogue = "[]";
    outcome = drive(scheduler, repository.importIccProfile("/art/mine.icc"));
    EXPECT_EQ(outcome->errorText(), "import ICC: Imported ICC is unavailable.");

    // A poll result of 2 ends the import with the error text, and 1, used further down, ends it
    // with a path.
    presets.poll = [](int, test::Text&, test::Text& error) {
        error = "RGB output class";
        return 2;
    };
    outcome = drive(scheduler, repository.importIccProfile("/art/rgb.icc"));
    EXPECT_EQ(outcome->errorText(), "import ICC: FfiException: RGB output class");

    // The catalogue read itself is not wrapped.
    presets.iccCatalogue = std::nullopt;
    EXPECT_EQ(failureOf([&] { repository.iccProfiles(); }),
              "FfiException: Unable to read ICC library.");
    // The failing poll is still set, so it has to be replaced: otherwise the import would stop
    // there and never reach the unreadable catalogue.
    presets.poll = [](int, test::Text& path, test::Text&) {
        path = "/user/icc/imported.icc";
        return 1;
    };
    outcome = drive(scheduler, repository.importIccProfile("/art/mine.icc"));
    // Even as part of an import the catalogue failure keeps its bare text, without "import ICC" in
    // front, unlike a profile missing from a readable catalogue.
    EXPECT_EQ(outcome->errorText(), "FfiException: Unable to read ICC library.");

    // The answer is an error text, so setting one makes the deletion fail with it.
    presets.deleteIccAnswer = "in use";
    EXPECT_EQ(failureOf([&] { repository.deleteImportedIccProfile("/user/icc/imported.icc"); }),
              "delete ICC: FfiException: in use");
}

TEST_F(PresetRepositoryTest, DriversCarryTheirClassAndFailuresNameTheirOperation) {
    presets.drivers = {{"custom", "Network", "custom"}};
    EXPECT_EQ(repository.drivers(),
              (QList<records::DriverProfile>{{"custom", "Network", "custom"}}));
    presets.driverArray = false;
    EXPECT_EQ(failureOf([&] { repository.drivers(); }),
              "load drivers: FormatException: Native driver profile array is invalid.");
    // Kept for the end, since the repository's calls need the controller. Refreshing names its
    // operation in the failure, while asking whether the queues are loading passes the error on
    // unwrapped.
    wrapper->disposeController();
    EXPECT_EQ(failureOf([&] { repository.refreshSupportedPrinterQueues(); }),
              "refresh supported queues: Bad state: Controller not created");
    EXPECT_EQ(failureOf([&] { repository.printerQueueLoading(); }),
              "Bad state: Controller not created");
}

}  // namespace

namespace {

// The class takes two steps, the printer's draft for its driver id and then the driver list for
// the class. When either gives nothing the result is empty, never an exception.
TEST_F(PresetRepositoryTest, TheWorkspacePrinterClassComesFromTheDraftsDriverOrIsEmpty) {
    answerDraft(0, kPrinter);
    presets.drivers = {{"other", "O", "custom"}, {"driver-a", "A", "vesk_original"}};
    EXPECT_EQ(models::workspacePrinterClass(repository, printer), "vesk_original");
    // The draft still names "driver-a", which is no longer listed.
    presets.drivers = {{"other", "O", "custom"}};
    EXPECT_EQ(models::workspacePrinterClass(repository, printer), "");
    // A draft that cannot be read would throw from editorDraft; here the failure is absorbed into
    // an empty class.
    presets.draftAnswer = false;
    EXPECT_EQ(models::workspacePrinterClass(repository, printer), "");
    // Cleared so that the last check covers just the next two calls: a system reference and a
    // missing one are answered without asking the engine.
    presets.calls.clear();
    EXPECT_EQ(models::workspacePrinterClass(repository, PresetRef(PresetOrigin::system, "p")), "");
    EXPECT_EQ(models::workspacePrinterClass(repository, std::nullopt), "");
    EXPECT_TRUE(presets.calls.empty());
}

}  // namespace
