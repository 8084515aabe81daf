// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Presets, editor drafts, the ICC library and import, driver profiles, queues, printer creation
// and workspace state over the test's preset engine.
#include <cstdlib>
#include <gtest/gtest.h>

#include "ffi_test_support.h"
#include "preset_engine.h"
#include "support/thrown.h"

using namespace vesk;
using test::failureOf;
using namespace std::chrono_literals;

namespace {

// Runs the wrapper's preset, ICC, driver, queue, printer and workspace calls against a scripted
// engine. A test sets the answers in `presets`, calls the wrapper, and compares the returned
// records or the failure text with what the engine saw: its recorded calls, saved blocks, poll
// times and releases. The symbols are defined before SetUp() initializes the wrapper and creates
// the controller these calls need. Engine memory is the shared concern: what the engine handed out
// must go back even when reading it fails.
class PresetWrapperTest : public test::WrapperTest {
protected:
    PresetWrapperTest() {
        presets.scheduler = &scheduler;
        engine.define(test::presetSymbols());
    }

    void SetUp() override { initializeAndCreate(); }

    test::PresetEngine presets;
};

// --- Preset lists ---

TEST_F(PresetWrapperTest, PresetListsFollowTheStatusCountAndArrayConventions) {
    // Without a `count` the engine reports the real number of rows; a value there overrides it,
    // which lets a case report a count that does not fit. `array` set to false hands out a null
    // pointer in place of the rows.
    struct Case {
        const char* name;
        std::int32_t status;
        test::Text error;
        std::vector<test::PresetRowSpec> rows;
        std::optional<std::int32_t> count;
        bool array;
        QString outcome;  // "rows: n" or the failure's text form
        std::vector<int> releasedCounts;
    };
    test::PresetRowSpec nullName;
    nullName.name = std::nullopt;
    // A negative count reads as an empty list, but a positive one without an array is an error. A
    // non-zero status fails with the engine's text, even an empty one, and falls back to the fixed
    // sentence when there is none. A bad row fails the whole read, and its array is still released
    // with the full count of 2.
    const std::vector<Case> cases = {
        {"two rows", 0, {}, {{}, {}}, {}, true, "rows: 2", {2}},
        {"no rows", 0, {}, {}, 0, false, "rows: 0", {}},
        {"negative count", 0, {}, {}, -1, false, "rows: 0", {}},
        {"count without array",
         0,
         {},
         {},
         2,
         false,
         "FormatException: preset list: the engine reported 2 entries without an array.",
         {}},
        {"status with text", 3, "unknown kind", {}, 0, false, "FfiException: unknown kind", {}},
        {"status with empty text", 3, "", {}, 0, false, "FfiException: ", {}},
        {"status without text", 3, {}, {}, 0, false, "FfiException: native get presets failed", {}},
        {"row without name",
         0,
         {},
         {{}, nullName},
         {},
         true,
         "FormatException: Preset row 1 has no name.",
         {2}},
    };
    for (const Case& c : cases) {
        presets.presetStatus = c.status;
        presets.presetError = c.error;
        presets.presetRows = c.rows;
        presets.presetCount = c.count;
        presets.presetArray = c.array;
        // Releases add up over calls, so they are cleared to judge each case alone.
        presets.presetReleases.clear();
        QString outcome;
        const QString failure = failureOf([&] {
            outcome = QStringLiteral("rows: %1").arg(wrapper->getTypedPresets(0, {}).size());
        });
        // Folds both results into one string, so that a case needs a single expected text whether
        // it succeeds or fails.
        EXPECT_EQ(failure == test::kNothingThrown ? outcome : failure, c.outcome) << c.name;
        std::vector<int> released;
        for (const test::Release& release : presets.presetReleases) {
            released.push_back(release.count);
        }
        // An array goes back with the count it came with, and a null array must not be released at
        // all.
        EXPECT_EQ(released, c.releasedCounts) << c.name;
    }
}

TEST_F(PresetWrapperTest, PresetRowsCarryTheirValuesAndAnAbsentOwnerTravelsAsNull) {
    presets.presetRows = {{"system:ink-a", "Ink A", "detail", "system:ink-base",
                           "user:00000000-0000-0000-0000-000000000001", 0, false, "too wide"}};
    const auto rows =
        wrapper->getTypedPresets(1, QStringLiteral("user:00000000-0000-0000-0000-000000000001"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0], (records::NativePresetRow{
                           "system:ink-a", "Ink A", "detail", "system:ink-base",
                           "user:00000000-0000-0000-0000-000000000001", 0, false, "too wide"}));
    presets.presetRows.clear();
    wrapper->getTypedPresets(0, std::nullopt);
    // A default QString is null in Qt's sense, yet it arrives as an empty text. What sends a null
    // owner is the empty optional, as in the call before, so the two must not be used
    // interchangeably.
    wrapper->getTypedPresets(0, QString());
    EXPECT_EQ(presets.calls, (std::vector<std::string>{
                                 "get_presets 1 \"user:00000000-0000-0000-0000-000000000001\"",
                                 "get_presets 0 null", "get_presets 0 \"\""}));
}

// --- Editor drafts ---

// A draft with a distinct value in every one of its 40 slots.
void fillEveryValue(RipPresetEditorDraft& d) {
    using E = test::PresetEngine;
    d.kind = 2;
    d.ref = E::text("user:00000000-0000-0000-0000-000000000002");
    d.name = E::text("Name");
    d.sourceRef = E::text("system:source");
    d.ownerRef = E::text("user:00000000-0000-0000-0000-000000000001");
    d.origin = 1;
    d.driverId = E::text("driver-id");
    d.driverText = E::text("driver text");
    // Each text array has its own count field, which must be set to match; the reader relies on
    // that count.
    d.supportedResolutions = E::texts({"720x720", "1440x720"});
    d.supportedResolutionCount = 2;
    d.defaultPageWidthMm = 210.5;
    d.defaultPageHeightMm = 297.25;
    d.maxPageWidthMm = 330.125;
    d.channelMapping = E::texts({"C", "M", "W"});
    d.channelCount = 3;
    d.editableChannels = static_cast<std::int32_t*>(std::calloc(2, sizeof(std::int32_t)));
    d.editableChannels[0] = 1;
    d.editableChannels[1] = 3;
    d.editableChannelCount = 2;
    d.defaultQualityId = E::text("q-default");
    // Ids and names are parallel arrays with one shared count, so entry 1 of each, "q2" and
    // "Fine", belong together.
    d.qualityIds = E::texts({"q1", "q2"});
    d.qualityNames = E::texts({"Fast", "Fine"});
    d.qualityCount = 2;
    d.brand = E::text("Brand");
    d.inkType = E::text("ink text");
    d.calibrations =
        static_cast<RipInkCalibrationDraft*>(std::calloc(1, sizeof(RipInkCalibrationDraft)));
    // Filled by position, so the order must follow the fields of the structure. The ten numbers
    // all differ, which makes two swapped fields show up in the comparison.
    d.calibrations[0] = {E::text("drv"),
                         E::text("720x720"),
                         E::text("/icc/a.icc"),
                         0.1,
                         0.2,
                         0.3,
                         0.4,
                         0.5,
                         0.6,
                         0.7,
                         0.8,
                         0.9,
                         1.1,
                         E::text("perceptual"),
                         true};
    d.calibrationCount = 1;
    d.resolution = E::text("1440x720");
    d.dither = E::text("dither");
    d.weave = E::text("weave");
    d.feather = 0.75;
    d.bidirectionalPrinting = true;
    d.inputSlot = E::text("Front");
    d.mediaType = E::text("text A");
    d.extraOption = E::text("text B");
    d.whiteMode = E::text("FillAll");
    d.mirrorHorizontal = true;
    d.removeWhiteBackground = true;
    d.whiteBackgroundThreshold = 201;
    d.whiteChokeMM = 0.45;
    d.autoHeadCleanWhiteAreaMM2 = 123456;
    d.layerOrder = E::text("WhiteUnderColor");
    d.allowAutoMirrorByLayerOrder = true;
    d.layerOrders = E::texts({"WhiteOverColor", "WhiteUnderColor"});
    d.layerOrderCount = 2;
    d.preferredResolution = E::text("720x720");
    d.tcpHost = E::text("10.0.0.9");
    d.tcpPort = 9101;
}

// What the engine only reports and never takes back.
const std::set<std::string> kReportedOnly = {"supportedResolutions", "editableChannels",
                                             "qualityIds", "qualityNames", "layerOrders"};

TEST_F(PresetWrapperTest, EveryDraftValueIsReadAndEveryStoredOneSaved) {
    std::map<std::string, std::string> engineValues;
    presets.fillDraft = [&](RipPresetEditorDraft& block) {
        // The block is described while it is being filled, because the wrapper releases it once it
        // has read it and the values could not be compared afterwards.
        fillEveryValue(block);
        engineValues = test::describeDraft(block);
    };
    const records::NativePresetEditorDraft draft = wrapper->getPresetEditorDraft(
        2, "user:00000000-0000-0000-0000-000000000002", QString("user:owner"));
    EXPECT_EQ(presets.draftReleases.size(), 1u);
    const auto read = test::describeNativeDraft(draft);
    // Checking the size on both sides catches a slot that was dropped from one of the
    // descriptions; a loop over the engine's values alone would miss an entry missing there.
    ASSERT_EQ(engineValues.size(), 40u);
    ASSERT_EQ(read.size(), 40u);
    for (const auto& [slot, value] : engineValues) {
        EXPECT_EQ(read.at(slot), value) << "read " << slot;
    }

    // The draft's own reference ends in 2 and the answer in 1, so the result must come from the
    // engine and not be copied from the draft.
    EXPECT_EQ(wrapper->savePresetEditorDraft(draft, true),
              "user:00000000-0000-0000-0000-000000000001");
    ASSERT_EQ(presets.saved.size(), 1u);
    EXPECT_EQ(presets.savedAs, std::vector<bool>{true});
    for (const auto& [slot, value] : engineValues) {
        // "null/0" stands for a null array with a count of 0. The reported-only arrays must be
        // sent back that way although the draft still holds their values; every other slot must
        // return exactly as it was read.
        EXPECT_EQ(presets.saved[0].at(slot), kReportedOnly.count(slot) ? "null/0" : value)
            << "saved " << slot;
    }
}

TEST_F(PresetWrapperTest, DraftArraysReadNullEntriesAsEmptyAndRefuseCountsWithoutArrays) {
    presets.fillDraft = [](RipPresetEditorDraft& block) {
        block.ref = test::PresetEngine::text("user:x");
        // The null entry becomes an empty text and keeps its place. Dropping it would move "W"
        // from the third channel to the second.
        block.channelMapping = test::PresetEngine::texts({"C", std::nullopt, "W"});
        block.channelCount = 3;
        // A negative count reads as an empty list, while the positive count without an array
        // further down is refused.
        block.layerOrderCount = -4;
    };
    const auto draft = wrapper->getPresetEditorDraft(0, "user:x", std::nullopt);
    EXPECT_EQ(draft.channelMapping, (QStringList{"C", "", "W"}));
    EXPECT_TRUE(draft.layerOrders.isEmpty());
    // The name was never set in the block, and a null text reads as an empty one.
    EXPECT_EQ(draft.name, "");
    EXPECT_EQ(presets.calls.back(), "get_draft 0 \"user:x\" null");

    presets.fillDraft = [](RipPresetEditorDraft& block) { block.qualityCount = 2; };
    EXPECT_EQ(failureOf([&] { wrapper->getPresetEditorDraft(0, "user:x", std::nullopt); }),
              "FormatException: Preset draft quality ids: the engine reported 2 entries without "
              "an array.");
    EXPECT_EQ(presets.draftReleases.size(), 2u) << "a read that fails is still released";
}

// For these calls an empty engine text counts as no text, so the first two cases expect the same
// fixed sentences. The preset list above differs: there an empty text is kept.
TEST_F(PresetWrapperTest, RefusedDraftCallsUseTheEngineTextOrTheirOwn) {
    struct Case {
        test::Text error;
        QString load, save, remove;
    };
    const std::vector<Case> cases = {
        {{}, "Preset draft load failed.", "Preset draft save failed.", "Preset delete failed."},
        {"", "Preset draft load failed.", "Preset draft save failed.", "Preset delete failed."},
        {"locked", "locked", "locked", "locked"},
    };
    presets.draftAnswer = presets.saveAnswer = presets.deleteAnswer = false;
    for (const Case& c : cases) {
        presets.draftError = presets.saveError = presets.deleteError = c.error;
        EXPECT_EQ(test::thrownMessage<core::RipNativeOperationException>(
                      [&] { wrapper->getPresetEditorDraft(1, "system:a", std::nullopt); }),
                  c.load);
        // The refusal is the engine's answer, so even an empty draft gets as far as the call.
        EXPECT_EQ(test::thrownMessage<core::RipNativeOperationException>(
                      [&] { wrapper->savePresetEditorDraft({}, false); }),
                  c.save);
        EXPECT_EQ(test::thrownMessage<core::RipNativeOperationException>(
                      [&] { wrapper->deleteTypedPreset(1, "user:a"); }),
                  c.remove);
    }
    EXPECT_TRUE(presets.draftReleases.empty()) << "a refused read holds nothing to release";
    presets.selectAnswer = false;
    EXPECT_EQ(test::thrownMessage<core::RipNativeOperationException>(
                  [&] { wrapper->selectTypedPreset(2, "system:q"); }),
              "Preset selection failed.");
}

TEST_F(PresetWrapperTest, SavingLeavesEmptyMappingNullAndReadsANullAnswerAsEmpty) {
    records::NativePresetEditorDraft draft;
    draft.ref = "user:x";
    // Set only to show that these two arrays are held back on saving, although the draft carries
    // values for them.
    draft.supportedResolutions = {"720x720"};
    draft.editableChannels = {1};
    // The engine accepts the save but returns no reference, which must read as an empty text and
    // not as a failure.
    presets.savedRef = std::nullopt;
    EXPECT_EQ(wrapper->savePresetEditorDraft(draft, false), "");
    ASSERT_EQ(presets.saved.size(), 1u);
    EXPECT_EQ(presets.saved[0].at("channelMapping"), "null/0");
    EXPECT_EQ(presets.saved[0].at("calibrations"), "null/0");
    EXPECT_EQ(presets.saved[0].at("supportedResolutions"), "null/0");
    EXPECT_EQ(presets.saved[0].at("editableChannels"), "null/0");
    EXPECT_EQ(presets.saved[0].at("brand"), "\"\"") << "an empty text is sent as \"\", not null";
    EXPECT_EQ(presets.savedAs, std::vector<bool>{false});
}

// --- ICC library ---

QString entries(int count, const QString& entry) {
    // Repeats one JSON entry and wraps the copies in brackets; a count of 0 gives "[]".
    QStringList list;
    for (int i = 0; i < count; ++i) {
        list.append(entry);
    }
    return '[' + list.join(',') + ']';
}

TEST_F(PresetWrapperTest, TheIccCatalogueIsCheckedStrictlyAndAlwaysReleased) {
    const QString entry = R"({"path":"/icc/a.icc","name":"A","isSystem":true,"isManaged":false})";
    const QString invalidCatalogue = "FormatException: Native ICC catalog is invalid.";
    const QString invalidEntry = "FormatException: Native ICC catalog entry is invalid.";
    struct Case {
        const char* name;
        test::Text catalogue;
        test::Text error;
        QString outcome;
    };
    // Up to 4096 entries are accepted and one more is refused. Additional keys are tolerated, but
    // a missing name or a number where a flag belongs spoils the whole catalogue. An error text
    // wins over a usable answer, even if it is empty.
    const std::vector<Case> cases = {
        {"empty", "[]", {}, "entries: 0"},
        {"at the limit", entries(4096, entry).toStdString(), {}, "entries: 4096"},
        {"past the limit", entries(4097, entry).toStdString(), {}, invalidCatalogue},
        {"an object", "{}", {}, invalidCatalogue},
        {"an extra key",
         R"([{"path":"p","name":"n","isSystem":false,"isManaged":true,"size":3}])",
         {},
         "entries: 1"},
        {"a number for a flag",
         R"([{"path":"p","name":"n","isSystem":1,"isManaged":true}])",
         {},
         invalidEntry},
        {"no name", R"([{"path":"p","isSystem":false,"isManaged":true}])", {}, invalidEntry},
        {"not an object", R"(["p"])", {}, invalidEntry},
        {"no answer", {}, {}, "FfiException: Unable to read ICC library."},
        {"an error beside the answer", "[]", "library locked", "FfiException: library locked"},
        {"an empty error beside the answer", "[]", "", "FfiException: "},
    };
    for (const Case& c : cases) {
        presets.iccCatalogue = c.catalogue;
        presets.iccError = c.error;
        QString outcome;
        const QString failure = failureOf(
            [&] { outcome = QStringLiteral("entries: %1").arg(wrapper->iccProfiles().size()); });
        EXPECT_EQ(failure == test::kNothingThrown ? outcome : failure, c.outcome) << c.name;
    }
    // For JSON that does not parse, only the start of the message is compared, not the wording
    // that follows.
    presets.iccCatalogue = "[";
    // The last case left an empty error text behind, and that alone would make the next reads
    // fail.
    presets.iccError.reset();
    EXPECT_TRUE(failureOf([&] { wrapper->iccProfiles(); }).startsWith("FormatException: "));
    presets.iccCatalogue = entries(1, entry).toStdString();
    // The entry counts above say nothing about the contents, so one entry is compared field by
    // field.
    EXPECT_EQ(wrapper->iccProfiles(),
              (QList<records::NativeIccProfileItem>{{"/icc/a.icc", "A", true, false}}));
}

TEST_F(PresetWrapperTest, DeletingAnImportedProfileFailsOnANullAnswerOrARefusal) {
    // With the engine's default answer the deletion counts as done. A text in the answer is the
    // reason for a refusal, and no answer at all is a failure with its own sentence.
    EXPECT_EQ(failureOf([&] { wrapper->deleteImportedIccProfile("/user/icc/a.icc"); }),
              test::kNothingThrown);
    presets.deleteIccAnswer = "in use";
    EXPECT_EQ(failureOf([&] { wrapper->deleteImportedIccProfile("/user/icc/a.icc"); }),
              "FfiException: in use");
    presets.deleteIccAnswer.reset();
    EXPECT_EQ(failureOf([&] { wrapper->deleteImportedIccProfile("/user/icc/a.icc"); }),
              "FfiException: Unable to delete imported ICC profile.");
    EXPECT_EQ(presets.calls.front(), "delete_icc \"/user/icc/a.icc\"");
}

// --- ICC import ---

TEST_F(PresetWrapperTest, AnIccImportPollsEveryTwentyMillisecondsUntilItsPath) {
    // The id decides whether the import has begun. Beside a valid id this text must not turn the
    // start into a failure.
    presets.beginError = "ignored beside a valid id";
    presets.poll = [](int poll, test::Text& path, test::Text&) {
        // Polls are numbered from 1, so those at 20 and 40 ms answer pending and the one at 60 ms
        // brings the path.
        if (poll < 3) {
            return 0;
        }
        path = "/user/icc/copy.icc";
        return 1;
    };
    // The controller was created on the same clock, so the times are compared relative to this
    // moment.
    const core::TimePoint begun = scheduler.now();
    const auto outcome = drive(scheduler, wrapper->importIccProfile("/art/profile.icc"));
    ASSERT_TRUE(outcome->done);
    ASSERT_FALSE(outcome->error) << outcome->errorText().toStdString();
    EXPECT_EQ(*outcome->value, "/user/icc/copy.icc");
    EXPECT_EQ(presets.calls, std::vector<std::string>{"begin_icc_import \"/art/profile.icc\""});
    // The import waits before its first poll, so nothing happens at 0 ms; the creation of a
    // controller polls at once.
    EXPECT_EQ(presets.pollTimes,
              (std::vector<core::TimePoint>{begun + 20ms, begun + 40ms, begun + 60ms}));
}

TEST_F(PresetWrapperTest, AnIccImportFailsWithTheEngineTextOrItsOwn) {
    struct Case {
        const char* name;
        std::uint64_t id;
        test::Text beginError;
        std::int32_t status;
        test::Text path, error;
        QString failure;
        std::size_t polls;
    };
    // An id of 0 ends the import before any poll. Status 1 is a success only together with a path,
    // so an empty one fails. A status other than 0 or 1 fails even if a path comes with it, as the
    // last case shows with status 5.
    const std::vector<Case> cases = {
        {"not begun", 0, {}, 1, {}, {}, "FfiException: Unable to start ICC import.", 0},
        {"not begun, with a reason",
         0,
         "not a profile",
         1,
         {},
         {},
         "FfiException: not a profile",
         0},
        {"done without a path", 7, {}, 1, "", {}, "FfiException: Unable to import ICC profile.", 1},
        {"failed with a reason",
         7,
         {},
         2,
         {},
         "RGB output class",
         "FfiException: RGB output class",
         1},
        {"an unknown status with a path",
         7,
         {},
         5,
         "/user/icc/x.icc",
         {},
         "FfiException: Unable to import ICC profile.",
         1},
    };
    for (const Case& c : cases) {
        presets.importId = c.id;
        presets.beginError = c.beginError;
        presets.pollTimes.clear();
        // Holding the case by reference is enough, because the import is driven to its end before
        // the loop moves on.
        presets.poll = [&c](int, test::Text& path, test::Text& error) {
            path = c.path;
            error = c.error;
            return c.status;
        };
        const auto outcome = drive(scheduler, wrapper->importIccProfile("/art/p.icc"));
        ASSERT_TRUE(outcome->done) << c.name;
        EXPECT_EQ(outcome->errorText(), c.failure) << c.name;
        EXPECT_EQ(presets.pollTimes.size(), c.polls) << c.name;
    }
}

// The engine stays pending for good. With a poll every 20 ms from 20 ms on, two minutes hold
// 120000 / 20 = 6000 polls.
TEST_F(PresetWrapperTest, AnIccImportGivesUpAfterTwoMinutes) {
    presets.poll = [](int, test::Text&, test::Text&) { return 0; };
    const core::TimePoint begun = scheduler.now();
    const auto outcome = drive(scheduler, wrapper->importIccProfile("/art/p.icc"), 20ms);
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(outcome->errorText(), "TimeoutException: ICC import timed out.");
    // The limit is tested before each wait, so the last poll comes at the limit itself.
    EXPECT_EQ(presets.pollTimes.size(), 6000u);
    EXPECT_EQ(presets.pollTimes.back(), begun + 120s);
}

TEST_F(PresetWrapperTest, AnIccImportEndsWhenItsControllerGoes) {
    // The second round puts a new controller in place before the import wakes. The import must
    // recognize that its own controller has gone, so checking that some controller exists would
    // not be enough.
    for (const bool replace : {false, true}) {
        presets.pollTimes.clear();
        presets.poll = [](int, test::Text&, test::Text&) { return 0; };
        auto outcome = test::start(wrapper->importIccProfile("/art/p.icc"));
        // Brings the import to its first poll and leaves it waiting for the second.
        scheduler.advance(20ms);
        ASSERT_EQ(presets.pollTimes.size(), 1u);
        wrapper->disposeController();
        if (replace) {
            ASSERT_TRUE(create()->done);
        }
        // The import notices the loss at its next wake, which this step brings about.
        scheduler.advance(20ms);
        QCoreApplication::processEvents();
        ASSERT_TRUE(outcome->done);
        EXPECT_EQ(outcome->errorText(), "FfiException: ICC import controller was closed.");
        // Still the one poll from before the disposal: the check comes ahead of the engine call,
        // so the old import id is not used again.
        EXPECT_EQ(presets.pollTimes.size(), 1u);
        if (!replace) {
            // Gives the next round a controller to work with; the replacing round already has one.
            ASSERT_TRUE(create()->done);
        }
    }
}

// At close the scheduler goes with the wrapper, so an import waiting for its next poll would
// never resume and its frame would be left behind.
TEST_F(PresetWrapperTest, AnIccImportWaitingWhenTheWrapperIsDestroyedEndsAtOnce) {
    presets.poll = [](int, test::Text&, test::Text&) { return 0; };
    auto outcome = test::start(wrapper->importIccProfile("/art/p.icc"));
    scheduler.advance(20ms);
    ASSERT_EQ(presets.pollTimes.size(), 1u);
    wrapper.reset();
    // Checked without moving the clock or running the event loop, unlike the disposal above, where
    // the import ends at its next wake.
    ASSERT_TRUE(outcome->done);
    EXPECT_EQ(outcome->errorText(), "FfiException: ICC import controller was closed.");
    EXPECT_EQ(scheduler.pendingCount(), 0u) << "no timer left for the ended wait";
    // The scheduler belongs to the fixture and is still there after the wrapper, so time can go on
    // to show that nothing wakes.
    scheduler.advance(20ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(presets.pollTimes.size(), 1u) << "no poll after the wrapper has gone";
}

// --- Driver profiles and queues ---

TEST_F(PresetWrapperTest, ProfileArraysAreBoundedAndAlwaysGoBack) {
    // Here too a missing `count` means the real number of rows, and `array` set to false means a
    // null pointer.
    struct Case {
        const char* name;
        int rows;
        std::optional<int> count;
        bool array;
        int listed;  // -1: the format error
        std::vector<int> released;
    };
    // A valid answer is either a count of 1 to 4096 with an array or a count of 0 without one;
    // every other combination is refused. A valid array goes back with its count. A refused one
    // goes back with 0, because the reported count cannot be relied on, and a null pointer is not
    // released.
    const std::vector<Case> cases = {
        {"two rows", 2, {}, true, 2, {2}},
        {"at the limit", 4096, {}, true, 4096, {4096}},
        {"nothing", 0, {}, false, 0, {}},
        {"no rows but an array", 0, {}, true, -1, {0}},
        {"past the limit", 1, 4097, true, -1, {0}},
        {"a negative count", 1, -1, true, -1, {0}},
        {"rows without an array", 0, 2, false, -1, {}},
    };
    // Driver profiles and printer queues follow the same rules and differ in the error text, so
    // one table serves both.
    for (const bool queues : {false, true}) {
        const QString invalid =
            queues ? "FormatException: Native supported printer queue array is invalid."
                   : "FormatException: Native driver profile array is invalid.";
        for (const Case& c : cases) {
            // The rows keep their default contents, since this test looks at counts and releases.
            presets.drivers.assign(std::size_t(c.rows), {});
            presets.queues.assign(std::size_t(c.rows), {});
            presets.driverCount = presets.queueCount = c.count;
            presets.driverArray = presets.queueArray = c.array;
            presets.driverReleases.clear();
            presets.queueReleases.clear();
            // Stays 0 if the call throws, so it is compared only where the case expects a list.
            qsizetype listed = 0;
            const QString failure = failureOf([&] {
                listed = queues ? wrapper->getSupportedPrinterQueues().size()
                                : wrapper->getDriverProfiles().size();
            });
            EXPECT_EQ(failure, c.listed < 0 ? invalid : test::kNothingThrown) << c.name;
            if (c.listed >= 0) {
                EXPECT_EQ(listed, c.listed) << c.name;
            }
            std::vector<int> released;
            for (const test::Release& r : queues ? presets.queueReleases : presets.driverReleases) {
                released.push_back(r.count);
            }
            EXPECT_EQ(released, c.released) << c.name << (queues ? " (queues)" : " (drivers)");
        }
    }
}

TEST_F(PresetWrapperTest, ProfileRowsReadTheirFieldsNullSafe) {
    // The missing name and the null entry in the text list must both read as empty, and the entry
    // must keep its position.
    presets.drivers = {{"custom-tcp", std::nullopt, "custom", {"a", std::nullopt}}};
    const auto drivers = wrapper->getDriverProfiles();
    ASSERT_EQ(drivers.size(), 1);
    EXPECT_EQ(drivers[0].id, "custom-tcp");
    EXPECT_EQ(drivers[0].name, "");
    EXPECT_EQ(drivers[0].printerClass, "custom");
    EXPECT_EQ(drivers[0].engineTexts, (QStringList{"a", ""}));
    // The row above does not set this flag, so the true comes from the default of the scripted
    // row.
    EXPECT_TRUE(drivers[0].engineFlag73);
    presets.queues = {{"cups://a", "", "Model", "driver:d", std::nullopt, true, false}};
    // The null text in the fifth field must read the same as the empty one in the second.
    EXPECT_EQ(wrapper->getSupportedPrinterQueues(),
              (QList<records::NativeSupportedPrinterQueue>{
                  {"cups://a", "", "Model", "driver:d", "", true, false}}));
}

// --- Printers and workspace state ---

TEST_F(PresetWrapperTest, APrinterDescriptionTravelsWholeAndItsCopiesGo) {
    // The port is chosen to exceed 32 bits: 4294967296 + 9100 = 4294976396. The engine's field
    // receives the low 32 bits, which is why 9100 is expected below.
    const records::NativePrinterCreateDraft draft{"driver:custom",           "Press", "",
                                                  {"C", "M", "Y", "K", "W"}, "q1",    "10.0.0.5",
                                                  (qint64(1) << 32) + 9100};
    EXPECT_EQ(wrapper->createUserPrinter(draft), "user:00000000-0000-0000-0000-0000000000aa");
    ASSERT_EQ(presets.created.size(), 1u);
    // The block is compared as a whole, so a field that is lost or added shows as well. The empty
    // queue id travels as an empty text, not as null.
    EXPECT_EQ(presets.created[0], (std::map<std::string, std::string>{
                                      {"driverRef", "\"driver:custom\""},
                                      {"name", "\"Press\""},
                                      {"queueId", "\"\""},
                                      {"channelMapping", "[5: \"C\", \"M\", \"Y\", \"K\", \"W\"]"},
                                      {"channelMappingArray", "set"},
                                      {"defaultQualityId", "\"q1\""},
                                      {"tcpHost", "\"10.0.0.5\""},
                                      {"tcpPort", "9100"},
                                  }));

    // The printer is created but no reference comes back; that reads as an empty text, as it does
    // when a draft is saved.
    presets.createRef = std::nullopt;
    EXPECT_EQ(wrapper->createUserPrinter({"driver:d", "P", "cups://q", {}, "q", "", 0}), "");
    // Without channels the array is sent as null with a count of 0.
    EXPECT_EQ(presets.created[1].at("channelMapping"), "null/0");

    presets.createAnswer = false;
    // An empty reason counts as none for this call, so the fixed sentence appears.
    presets.createError = "";
    EXPECT_EQ(test::thrownMessage<core::RipNativeOperationException>(
                  [&] { wrapper->createUserPrinter(draft); }),
              "Printer creation failed.");
    presets.createError = "queue already bound";
    EXPECT_EQ(test::thrownMessage<core::RipNativeOperationException>(
                  [&] { wrapper->createUserPrinter(draft); }),
              "queue already bound");
}

TEST_F(PresetWrapperTest, TheWorkspaceStateIsReadAndItsBlockAlwaysReleased) {
    presets.statePrinter = "user:p";
    presets.stateQueue = "cups://q";
    presets.stateTarget = 1;
    presets.stateQueueBound = true;
    presets.stateDockWidth = 432.5;
    // The two empty texts and the false flag were not set above and come from the engine's
    // defaults. The two flags differ, so exchanging them would show.
    EXPECT_EQ(
        wrapper->getWorkspaceLocalState(),
        (records::NativeWorkspaceLocalState{"user:p", "", "", "cups://q", 1, true, false, 432.5}));

    // A null reference is refused in this block, whereas a null text in a profile row or a draft
    // simply reads as empty.
    presets.stateInk = std::nullopt;
    EXPECT_EQ(failureOf([&] { wrapper->getWorkspaceLocalState(); }),
              "FormatException: Workspace local state has no ink reference.");
    // From here on the engine refuses the read itself, so the missing ink reference left over from
    // above no longer matters.
    presets.stateAnswer = false;
    EXPECT_EQ(failureOf([&] { wrapper->getWorkspaceLocalState(); }),
              "Workspace local state could not be loaded.");
    // One release for each of the three reads. Even the refused one gives its block back, unlike a
    // refused draft read, which releases nothing.
    EXPECT_EQ(presets.stateReleases.size(), 3u);
}

TEST_F(PresetWrapperTest, SettingsAndOutputTargetsPassTheirValuesAndRefusals) {
    wrapper->saveWorkspaceLocalSettings(true, 412.5);
    wrapper->selectTypedOutputTarget("user:p", 1);
    // The flag reaches the engine as 1, and the width arrives with its fraction.
    EXPECT_EQ(presets.calls, (std::vector<std::string>{"save_local_settings 1 412.5",
                                                       "select_output_target \"user:p\" 1"}));
    // The engine gives no reason yet, so each call must use its own fixed sentence; the reason set
    // further down replaces it.
    presets.settingsAnswer = presets.targetAnswer = false;
    EXPECT_EQ(test::thrownMessage<core::RipNativeOperationException>(
                  [&] { wrapper->saveWorkspaceLocalSettings(true, 400); }),
              "Local settings save failed.");
    EXPECT_EQ(test::thrownMessage<core::RipNativeOperationException>(
                  [&] { wrapper->selectTypedOutputTarget("user:p", 0); }),
              "Output target selection failed.");
    presets.refusal = "no such printer";
    EXPECT_EQ(test::thrownMessage<core::RipNativeOperationException>(
                  [&] { wrapper->selectTypedOutputTarget("user:p", 0); }),
              "no such printer");
    presets.queueLoading = true;
    EXPECT_TRUE(wrapper->printerQueueLoading());
    wrapper->refreshPrinterQueues();
    EXPECT_EQ(presets.calls.back(), "refresh_queues");
}

TEST_F(PresetWrapperTest, WithoutAControllerNothingReachesTheEngine) {
    // The bindings stay in place after this, so it is the missing controller that has to stop the
    // calls.
    wrapper->disposeController();
    // One call from each group that answers directly: presets, drafts, ICC library, printers and
    // workspace state.
    const std::vector<std::function<void()>> calls = {
        [&] { wrapper->getTypedPresets(0, {}); },
        [&] { wrapper->savePresetEditorDraft({}, true); },
        [&] { wrapper->iccProfiles(); },
        [&] { wrapper->createUserPrinter({}); },
        [&] { wrapper->getWorkspaceLocalState(); },
    };
    for (const auto& call : calls) {
        EXPECT_EQ(failureOf(call), "Bad state: Controller not created");
    }
    // The import is asynchronous, so the same failure arrives through its outcome and is not
    // thrown at the call.
    const auto outcome = drive(scheduler, wrapper->importIccProfile("/art/p.icc"));
    EXPECT_EQ(outcome->errorText(), "Bad state: Controller not created");
    // The check for a controller comes first in each of these calls, so the engine must not have
    // recorded any of them.
    EXPECT_TRUE(presets.calls.empty());
    EXPECT_TRUE(presets.saved.empty());
}

}  // namespace
