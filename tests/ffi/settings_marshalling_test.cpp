// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Print settings, option lists and print-engine options over C functions defined here.
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ffi_test_support.h"
#include "records/print_settings.h"
#include "support/print_settings_slots.h"
#include "support/thrown.h"

using namespace vesk;
using records::PrintSettings;

namespace {

// Checks how print settings, option lists and print-engine options cross the C interface, with C
// functions defined here in place of the engine's. A test puts answers into a SettingsEngine,
// calls the wrapper and compares the returned record, what the functions recorded and what was
// released. The functions reach that state through a static pointer, which the fixture sets before
// the engine is bound. Text slots of the settings block are handled by byte offset, in the order
// of this list. Texts, rows and option blocks each have their own release function, and the tests
// count the calls.
const std::vector<size_t>& kTextOffsets = test::printSettingsTextOffsets();

// This slot belongs to the engine: it is filled on a read and must arrive as null on an apply,
// whatever the record holds.
constexpr size_t kDriverProfileId = offsetof(RipPrintSettings, driverProfileId);
// Used to reach the flag as a raw byte, so a test can store a value such as 2, which an assignment
// to a bool would turn into 1.
constexpr size_t kEffectiveMirror = offsetof(RipPrintSettings, effectiveMirrorHorizontal);

// Returns a reference, so the same helper reads, fills and clears a slot. The offset must be that
// of a char* field in the block.
char*& textAt(RipPrintSettings* block, size_t offset) {
    return *reinterpret_cast<char**>(reinterpret_cast<unsigned char*>(block) + offset);
}

// Uses malloc because freeRows releases the copies with std::free. Null stays null, so a row can
// lack a text.
char* plainCopy(const char* text) {
    if (text == nullptr) {
        return nullptr;
    }
    // The extra byte is the terminator, which memcpy then copies along with the text.
    const size_t size = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(std::malloc(size));
    std::memcpy(copy, text, size);
    return copy;
}

// Rows of an option array as the engine would hand them out; the texts are plain malloc'd
// copies freed by rip_free_option_array below.
struct Row {
    const char* value;
    const char* label;
    // Reaches the application through the print-engine options; the plain option lists report 0 in
    // its place.
    double number = 0;
};

// No rows give a null pointer, as for an engine with nothing to offer. Otherwise the block and its
// texts stay allocated until freeRows gets them with the same count.
RipOptionItem* optionRows(const std::vector<Row>& rows) {
    if (rows.empty()) {
        return nullptr;
    }
    auto* block = static_cast<RipOptionItem*>(std::calloc(rows.size(), sizeof(RipOptionItem)));
    for (size_t i = 0; i < rows.size(); ++i) {
        block[i] =
            RipOptionItem{plainCopy(rows[i].value), plainCopy(rows[i].label), true, rows[i].number};
    }
    return block;
}

// Null rows are accepted with any count, and a negative count frees no texts. The print-engine
// tests need both, since they hand out counts without rows.
void freeRows(RipOptionItem* rows, int count) {
    for (int i = 0; rows != nullptr && i < count; ++i) {
        std::free(rows[i].value);
        std::free(rows[i].label);
    }
    std::free(rows);
}

// What the settings functions of the fake engine answer, and what they saw.
struct SettingsEngine {
    // Captureless C functions cannot hold a test's state, so they find it here.
    static SettingsEngine* current;

    // rip_controller_set_settings
    std::int32_t setStatus = 0;
    // A nullopt gives no text, which the wrapper treats differently from an empty one when
    // settings are refused.
    std::optional<std::string> setError;
    // Null and empty are kept apart, because the engine's own slot must be null while an unset
    // text must be an empty string.
    std::vector<std::optional<std::string>> appliedTexts;  // in the order of the text slots
    RipPrintSettings applied{};                            // text slots cleared
    // A set of addresses, so its size tells how many different allocations came in. They are
    // compared and not read, because the texts need not outlive the call.
    std::set<const char*> appliedPointers;

    // rip_controller_get_settings
    std::function<void(RipPrintSettings*)> fill = [](RipPrintSettings*) {};

    // option lists and printers
    int listCount = 0;
    // The wrapper releases these rows after reading them, so a test must supply new ones before it
    // reads a list again.
    RipOptionItem* listRows = nullptr;
    RipPrinterInfo* printerRows = nullptr;
    // Address and count of each release of option or printer rows. The addresses are for
    // comparison alone, as the memory behind them has been freed.
    std::vector<std::pair<const void*, int>> arrayFrees;

    // rip_controller_get_print_engine_options
    bool optionsAnswer = true;
    std::optional<std::string> optionsError;
    RipPrintEngineOptions options{};
    std::vector<std::string> optionsArguments;
    // Counts released option blocks, not the rows in them. It must rise once for each call the
    // engine accepted and stay the same for a refusal.
    int optionsFrees = 0;

    int copiesSet = 0;
};

SettingsEngine* SettingsEngine::current = nullptr;
// Usable only while a SettingsMarshallingTest fixture exists, as the pointer is null otherwise.
SettingsEngine& fake() {
    return *SettingsEngine::current;
}

// All five option lists answer through this, so one set of rows can test each reader. Count and
// rows are set independently, which allows a count without rows.
int giveRows(RipOptionItem** out) {
    *out = fake().listRows;
    return fake().listCount;
}

const std::map<std::string, void*>& settingsSymbols() {
    static const std::map<std::string, void*> symbols = {
        {"rip_controller_set_settings",
         test::symbolAddress(
             +[](RipController*, RipPrintSettings* block, char** error) -> std::int32_t {
                 SettingsEngine& engine = fake();
                 // Copies the plain values in one go. The text pointers in the copy belong to the
                 // caller, so the loop below takes the texts out and clears the slots.
                 engine.applied = *block;
                 engine.appliedTexts.clear();
                 for (size_t offset : kTextOffsets) {
                     const char* text = textAt(block, offset);
                     engine.appliedTexts.push_back(text ? std::optional<std::string>(text)
                                                        : std::nullopt);
                     // Null is inserted too and adds one entry to the set, however many slots are
                     // null.
                     engine.appliedPointers.insert(text);
                     textAt(&engine.applied, offset) = nullptr;
                 }
                 *error = test::FakeEngine::current().handOut(engine.setError);
                 return engine.setStatus;
             })},
        {"rip_controller_get_settings",
         test::symbolAddress(+[](RipController*, RipPrintSettings* block) { fake().fill(block); })},
        {"rip_controller_get_resolution_options",
         test::symbolAddress(+[](RipController*, RipOptionItem** out) { return giveRows(out); })},
        {"rip_controller_get_driver_options",
         test::symbolAddress(+[](RipController*, RipOptionItem** out) { return giveRows(out); })},
        {"rip_controller_get_layer_order_options",
         test::symbolAddress(+[](RipController*, RipOptionItem** out) { return giveRows(out); })},
        {"rip_controller_get_printer_profile_options",
         test::symbolAddress(+[](RipController*, RipOptionItem** out) { return giveRows(out); })},
        {"rip_controller_get_system_printer_profile_options",
         test::symbolAddress(+[](RipController*, RipOptionItem** out) { return giveRows(out); })},
        {"rip_free_option_array", test::symbolAddress(+[](RipOptionItem* rows, int count) {
             fake().arrayFrees.emplace_back(rows, count);
             freeRows(rows, count);
         })},
        {"rip_controller_enumerate_printers",
         test::symbolAddress(+[](RipController*, RipPrinterInfo** out) {
             *out = fake().printerRows;
             return fake().listCount;
         })},
        {"rip_free_printer_array", test::symbolAddress(+[](RipPrinterInfo* rows, int count) {
             fake().arrayFrees.emplace_back(rows, count);
             // The test's printer rows are zeroed and hold no texts, so the block is all there is
             // to free.
             std::free(rows);
         })},
        {"rip_controller_get_print_engine_options",
         test::symbolAddress(+[](RipController*, char* ref, char* resolution,
                                 RipPrintEngineOptions* block, char** error) {
             SettingsEngine& engine = fake();
             // Taken as strings, because the pointers belong to the caller and are needed after
             // the call.
             engine.optionsArguments = {ref, resolution};
             *error = test::FakeEngine::current().handOut(engine.optionsError);
             // On a refusal the block stays as the wrapper passed it, and the wrapper must not
             // release it.
             if (engine.optionsAnswer) {
                 *block = engine.options;
             }
             return engine.optionsAnswer;
         })},
        {"rip_free_print_engine_options", test::symbolAddress(+[](RipPrintEngineOptions* block) {
             // Frees the rows of all four lists and then clears the wrapper's block. The pointers
             // in the test's own options remain as they were, so a test has to reset them before
             // the next call.
             ++fake().optionsFrees;
             freeRows(block->inputSlots, block->inputSlotCount);
             freeRows(block->dithers, block->ditherCount);
             freeRows(block->weaves, block->weaveCount);
             freeRows(block->directions, block->directionCount);
             *block = RipPrintEngineOptions{};
         })},
        {"rip_controller_print_copies", test::symbolAddress(+[](RipController*) { return 7; })},
        {"rip_controller_set_print_copies",
         test::symbolAddress(+[](RipController*, int copies) { fake().copiesSet = copies; })},
        {"rip_controller_settings_level", test::symbolAddress(+[](RipController*) {
             return test::FakeEngine::current().handOut(std::string("user"));
         })},
        {"rip_controller_preset_compatibility_error",
         test::symbolAddress(+[](RipController*) -> char* { return nullptr; })},
    };
    return symbols;
}

}  // namespace

// Adds the settings functions to the engine of WrapperTest. They are defined in the constructor,
// because SetUp binds the engine and creates the controller.
class SettingsMarshallingTest : public test::WrapperTest {
protected:
    SettingsMarshallingTest() {
        SettingsEngine::current = &settingsEngine;
        engine.define(settingsSymbols());
    }
    ~SettingsMarshallingTest() override { SettingsEngine::current = nullptr; }

    void SetUp() override { initializeAndCreate(); }

    // Looks a text up by its slot; appliedTexts has the same order as kTextOffsets, so the index
    // is shared. It needs an earlier apply to have filled the texts. An offset outside the list
    // gives nullopt just as a null slot does.
    std::optional<std::string> applied(size_t offset) const {
        for (size_t i = 0; i < kTextOffsets.size(); ++i) {
            if (kTextOffsets[i] == offset) {
                return settingsEngine.appliedTexts[i];
            }
        }
        return std::nullopt;
    }

    // The engine's block for a get: every text handed out, tracked by the fake engine.
    static void fillTexts(RipPrintSettings* block, const std::map<size_t, std::string>& texts) {
        // Slots that are not in the map are left as they were in the wrapper's block.
        for (const auto& [offset, text] : texts) {
            textAt(block, offset) = test::FakeEngine::current().handOut(text);
        }
    }

    SettingsEngine settingsEngine;
};

TEST_F(SettingsMarshallingTest, ApplyHandsTheEngineFreshTextsAndLeavesItsOwnSlotsEmpty) {
    // The three large numbers would turn harmless or odd if they were cut to 32 bits: 2^32 + 90
    // would become 90, -2^40 would become 0, and 0x180000000 would become the smallest negative
    // number.
    PrintSettings settings({.inputSlot = "Roll",
                            .bidirectionalPrinting = false,
                            .whiteBackgroundThreshold = 200,
                            .gamma = 2.2,
                            .imageRotationDegrees = (qint64(1) << 32) + 90,
                            .imageMirrorHorizontal = true,
                            .effectiveMirrorHorizontal = true,
                            .layoutArrayColumns = -(qint64(1) << 40),
                            .layoutArrayRows = qint64(0x180000000),
                            .channelMapping = {"C", "", "M"}});
    // Set to show that the value is held back on an apply, even when the record has one.
    settings.driverProfileId = "engine-only";
    EXPECT_TRUE(wrapper->applySettings(settings));

    const RipPrintSettings& seen = settingsEngine.applied;
    EXPECT_EQ(applied(offsetof(RipPrintSettings, inputSlot)), "Roll");
    // The flag crosses the interface as a word, not as a bool.
    EXPECT_EQ(applied(offsetof(RipPrintSettings, bidirectionalPrinting)), "Unidirectional");
    // An empty channel name keeps its place between the commas here, although empty names are
    // dropped on a read.
    EXPECT_EQ(applied(offsetof(RipPrintSettings, channelMapping)), "C,,M");
    EXPECT_EQ(applied(offsetof(RipPrintSettings, printerDriver)), "");  // empty, but a text
    EXPECT_EQ(applied(kDriverProfileId), std::nullopt);
    // The record asked for true, but this flag is the engine's to report, so it must arrive as 0.
    // It is compared as a byte to see exactly what was sent.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&seen)[kEffectiveMirror], 0);
    EXPECT_TRUE(seen.imageMirrorHorizontal);
    EXPECT_EQ(seen.whiteBackgroundThreshold, 200);
    EXPECT_EQ(seen.gamma, 2.2);
    // 64-bit integers beyond the engine's 32 bits arrive clamped, never wrapped into a small,
    // plausible value (a rotation of 2^32 + 90 is not 90).
    EXPECT_EQ(seen.imageRotationDegrees, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(seen.layoutArrayColumns, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(seen.layoutArrayRows, std::numeric_limits<std::int32_t>::max());
    // Every text the application holds, each its own allocation, and the null of the engine's own.
    EXPECT_EQ(settingsEngine.appliedPointers.size(), test::printSettingsAppliedTextCount() + 1);
}

TEST_F(SettingsMarshallingTest, ARecordOfEmptyTextsIsAppliedWithEmptyStrings) {
    PrintSettings empty({.inputSlot = "",
                         .mediaType = "",
                         .quality = "",
                         .ditherAlgorithm = "",
                         .weave = "",
                         .whitePlateMode = "",
                         .renderingIntent = "",
                         .unitSystem = "",
                         .layoutRepeatMode = "",
                         .previewPlane = "",
                         .effectiveLayerOrder = "",
                         .layerOrder = "",
                         .printContentMode = ""});
    wrapper->applySettings(empty);
    int emptyTexts = 0;
    for (size_t offset : kTextOffsets) {
        // Adds 1 for a slot that holds an empty text. A null slot is not equal to an empty string,
        // so the driver profile is not counted.
        emptyTexts += applied(offset) == std::string();
    }
    // All of them empty but the direction, which reads "Bidirectional".
    EXPECT_EQ(emptyTexts, test::printSettingsAppliedTextCount() - 1);
    EXPECT_EQ(applied(offsetof(RipPrintSettings, bidirectionalPrinting)), "Bidirectional");
}

// An empty engine text is kept as the message here, and just a missing one brings the fallback.
// The print-engine options differ: there an empty text leads to the fixed message too.
TEST_F(SettingsMarshallingTest, ARefusedApplyRaisesTheEngineTextOrTheFallback) {
    const std::vector<std::pair<std::optional<std::string>, QString>> cases = {
        {"Invalid print settings.", "FfiException: Invalid print settings."},
        {"", "FfiException: "},
        {std::nullopt, "FfiException: native apply settings failed"},
    };
    for (const auto& [engineText, expected] : cases) {
        // Any status but 0 is meant to be a refusal; 2 shows that the wrapper does not look for
        // one particular code.
        settingsEngine.setStatus = 2;
        settingsEngine.setError = engineText;
        EXPECT_EQ(
            test::thrownText<core::FfiException>([&] { wrapper->applySettings(PrintSettings()); }),
            expected);
    }
}

TEST_F(SettingsMarshallingTest, ReadsEveryFieldAndReleasesEachEngineTextOnce) {
    size_t handedOut = 0;
    // Runs inside getSettings, so the number of texts is passed out by reference for the check
    // after the read.
    settingsEngine.fill = [&handedOut](RipPrintSettings* block) {
        std::map<size_t, std::string> texts;
        // Gives each slot a text of its own, even if empty, so that a forgotten release would show
        // in the count.
        for (size_t offset : kTextOffsets) {
            texts[offset] = "";
        }
        texts[offsetof(RipPrintSettings, inputSlot)] = "Roll";
        texts[offsetof(RipPrintSettings, bidirectionalPrinting)] = "Unidirectional";
        // Splitting at the commas gives empty names at the start, in the middle and at the end.
        // They are dropped, which leaves C and M.
        texts[offsetof(RipPrintSettings, channelMapping)] = ",C,,M,";
        texts[kDriverProfileId] = "film-a3";
        texts[offsetof(RipPrintSettings, channelBitDepth)] = "Grüße";
        texts.erase(offsetof(RipPrintSettings, pageSize));  // a null slot reads as ""
        fillTexts(block, texts);
        // One less than the number of slots, since the page size was taken out again.
        handedOut = texts.size();
        block->whiteBackgroundThreshold = -5;
        block->gamma = 1.8;
        block->imageMirrorHorizontal = false;
        const unsigned char two = 2;  // any non-zero byte is true
        std::memcpy(reinterpret_cast<unsigned char*>(block) + kEffectiveMirror, &two, 1);
    };
    const PrintSettings settings = wrapper->getSettings();
    EXPECT_EQ(settings.inputSlot, "Roll");
    EXPECT_EQ(settings.pageSize, "");
    EXPECT_EQ(settings.channelBitDepth, "Grüße");
    EXPECT_FALSE(settings.bidirectionalPrinting);
    EXPECT_EQ(settings.channelMapping, QStringList({"C", "M"}));
    EXPECT_EQ(settings.driverProfileId, "film-a3");
    EXPECT_EQ(settings.whiteBackgroundThreshold, -5);
    EXPECT_EQ(settings.gamma, 1.8);
    EXPECT_FALSE(settings.imageMirrorHorizontal);
    EXPECT_TRUE(settings.effectiveMirrorHorizontal);
    // One call for each text handed out. A higher number would mean a double release or a release
    // of the null slot, a lower one a leak.
    EXPECT_EQ(engine.calls["rip_free_string"], static_cast<int>(handedOut));
    // The engine-only text survives a copy.
    EXPECT_EQ(settings.copy().driverProfileId, "film-a3");
}

// The comparison is exact, including the case. Anything else, also an empty or missing text,
// leaves printing bidirectional.
TEST_F(SettingsMarshallingTest, OnlyTheExactWordTurnsTheDirectionOffAndEmptyNamesAreDropped) {
    const std::vector<std::tuple<std::optional<std::string>, bool>> directions = {
        {"Unidirectional", false}, {"Bidirectional", true}, {"unidirectional", true}, {"", true},
        {std::nullopt, true},
    };
    for (const auto& [text, bidirectional] : directions) {
        // The function takes its own copy of the text, so it does not depend on the loop variable
        // when getSettings calls it.
        settingsEngine.fill = [text = text](RipPrintSettings* block) {
            block->bidirectionalPrinting = test::FakeEngine::current().handOut(text);
            // An empty mapping must give an empty list, not a list with one empty name.
            block->channelMapping = test::FakeEngine::current().handOut(std::string());
        };
        const PrintSettings settings = wrapper->getSettings();
        EXPECT_EQ(settings.bidirectionalPrinting, bidirectional) << text.value_or("<null>");
        EXPECT_TRUE(settings.channelMapping.isEmpty());
    }
}

TEST_F(SettingsMarshallingTest, AMalformedTextFailsTheReadButEveryTextIsStillReleased) {
    // Just the middle text is malformed UTF-8: after C3 a continuation byte must follow, and 28 is
    // none. The other two are there to show that the failure does not stop their release.
    settingsEngine.fill = [](RipPrintSettings* block) {
        fillTexts(block, {{offsetof(RipPrintSettings, printerDriver), "ok"},
                          {offsetof(RipPrintSettings, whitePlateMode), "\xC3\x28"},
                          {offsetof(RipPrintSettings, channelMappingWarning), "also released"}});
    };
    EXPECT_THROW(wrapper->getSettings(), core::FormatException);
    EXPECT_EQ(engine.calls["rip_free_string"], 3);
}

TEST_F(SettingsMarshallingTest, OptionListsKeepEngineOrderAndAreReleasedOnce) {
    using Reader = QList<records::OptionItem> (ffi::RipFfiWrapper::*)();
    // Goes through the readers as member function pointers, so all five are held to the same
    // rules.
    for (Reader read :
         {&ffi::RipFfiWrapper::getResolutionOptions, &ffi::RipFfiWrapper::getDriverOptions,
          &ffi::RipFfiWrapper::getLayerOrderOptions, &ffi::RipFfiWrapper::getPrinterProfileOptions,
          &ffi::RipFfiWrapper::getSystemPrinterProfileOptions}) {
        settingsEngine.arrayFrees.clear();
        // New rows on each pass, because the previous reader has released the last ones.
        settingsEngine.listRows = optionRows({{"b", "Bee", 4.5}, {"a", "Ay"}});
        settingsEngine.listCount = 2;
        // Kept for comparing addresses; the rows themselves are gone after the read.
        const RipOptionItem* rows = settingsEngine.listRows;
        // The 4.5 comes back as 0, because these lists carry the value and the label but not the
        // number.
        EXPECT_EQ((wrapper.get()->*read)(),
                  (QList<records::OptionItem>{{"b", "Bee", 0}, {"a", "Ay", 0}}));
        EXPECT_EQ(settingsEngine.arrayFrees, (std::vector<std::pair<const void*, int>>{{rows, 2}}));
    }
}

TEST_F(SettingsMarshallingTest, OptionListAndPrinterCountsAreCheckedAgainstTheirRows) {
    // A count below 1 is an empty list, nothing released.
    settingsEngine.listCount = -3;
    EXPECT_TRUE(wrapper->getResolutionOptions().isEmpty());
    EXPECT_TRUE(wrapper->enumeratePrinters().isEmpty());
    EXPECT_TRUE(settingsEngine.arrayFrees.empty());

    // A positive count without rows is malformed, not something to read.
    settingsEngine.listCount = 2;
    // The rows are still null here, so reading by the count would go through a null pointer.
    EXPECT_THROW(wrapper->getDriverOptions(), core::FormatException);
    EXPECT_THROW(wrapper->enumeratePrinters(), core::FormatException);
    EXPECT_TRUE(settingsEngine.arrayFrees.empty());

    // A row without its text fails the list, and the rows still go back.
    settingsEngine.listRows = optionRows({{"a", "Ay"}, {"b", nullptr}});
    EXPECT_THROW(wrapper->getLayerOrderOptions(), core::FormatException);
    EXPECT_EQ(settingsEngine.arrayFrees.size(), 1u);

    // Option rows and printers share this count. The option rows have been released, and
    // enumeratePrinters reads just printerRows.
    settingsEngine.listCount = 3;
    settingsEngine.printerRows =
        static_cast<RipPrinterInfo*>(std::calloc(3, sizeof(RipPrinterInfo)));
    // Zeroed printer rows are accepted as they are, unlike option rows, where a missing text fails
    // the list.
    EXPECT_EQ(wrapper->enumeratePrinters().size(), 3);
    EXPECT_EQ(settingsEngine.arrayFrees.back(),
              (std::pair<const void*, int>{settingsEngine.printerRows, 3}));
}

TEST_F(SettingsMarshallingTest, PrintEngineOptionsAreCopiedWithTheirNumbersAndReleased) {
    // A row without texts is allowed in these options and reads as empty strings, while the same
    // row would fail a plain option list. The 335 is kept as well.
    settingsEngine.options.inputSlots =
        optionRows({{"Rear", "Rear feed", 335}, {nullptr, nullptr, 0}});
    settingsEngine.options.inputSlotCount = 2;
    settingsEngine.options.directions = optionRows({{"Bidirectional", "Both ways"}});
    settingsEngine.options.directionCount = 1;
    settingsEngine.options.featherSupported = true;
    const records::NativePrintEngineOptions options =
        wrapper->getPrintEngineOptions("driver:film-ä", "720x1440");
    // The non-ASCII letter shows that the driver reference reaches the engine unchanged.
    EXPECT_EQ(settingsEngine.optionsArguments,
              (std::vector<std::string>{"driver:film-ä", "720x1440"}));
    EXPECT_EQ(options.inputSlots,
              (QList<records::OptionItem>{{"Rear", "Rear feed", 335}, {"", "", 0}}));
    EXPECT_TRUE(options.dithers.isEmpty());
    EXPECT_EQ(options.directions, (QList<records::OptionItem>{{"Bidirectional", "Both ways", 0}}));
    EXPECT_TRUE(options.featherSupported);
    EXPECT_EQ(settingsEngine.optionsFrees, 1);
}

// Accepted counts run from 0 to 256. The case with 257 has all its rows, so it is the limit that
// fails it and not a missing array.
TEST_F(SettingsMarshallingTest, PrintEngineOptionCountsAreBoundedAndNeedTheirRows) {
    struct Case {
        const char* name;
        int count;
        bool rows;
        bool accepted;
    };
    for (const Case& c : {Case{"256 rows", 256, true, true}, Case{"257 rows", 257, true, false},
                          Case{"negative", -1, false, false}, Case{"none", 0, false, true},
                          Case{"one without rows", 1, false, false}}) {
        settingsEngine.optionsFrees = 0;
        // Drops the pointers of the previous case, whose rows have been freed. Otherwise the cases
        // without rows would hand them out a second time.
        settingsEngine.options = RipPrintEngineOptions{};
        settingsEngine.options.weaveCount = c.count;
        if (c.rows) {
            settingsEngine.options.weaves =
                optionRows(std::vector<Row>(static_cast<size_t>(c.count), Row{"w", "W"}));
        }
        // Both outcomes are checked against the same flag. An exception of any other type leaves
        // the loop and fails the test.
        try {
            const auto options = wrapper->getPrintEngineOptions("driver:a", "r");
            EXPECT_TRUE(c.accepted) << c.name;
            // Compares the size with the count, so an accepted list is also complete: 256 rows in,
            // 256 out.
            EXPECT_EQ(options.weaves.size(), std::max(c.count, 0)) << c.name;
        } catch (const core::FormatException& error) {
            EXPECT_FALSE(c.accepted) << c.name;
            EXPECT_EQ(error.message(), "Native print engine options are invalid.");
        }
        // The engine said yes, so its block goes back whatever the check found.
        EXPECT_EQ(settingsEngine.optionsFrees, 1) << c.name;
    }
}

// The engine's text is used if it has content, and the fixed message stands in for an empty or
// missing one.
TEST_F(SettingsMarshallingTest, ARefusalCarriesTheEngineTextAndReleasesNoBlock) {
    settingsEngine.optionsAnswer = false;
    for (const auto& [engineText, expected] :
         std::vector<std::pair<std::optional<std::string>, QString>>{
             {"Driver catalogue is not ready.", "Driver catalogue is not ready."},
             {"", "Print engine option load failed."},
             {std::nullopt, "Print engine option load failed."}}) {
        settingsEngine.optionsError = engineText;
        EXPECT_EQ(test::thrownMessage<core::RipNativeOperationException>(
                      [&] { wrapper->getPrintEngineOptions("driver:a", "r"); }),
                  expected);
    }
    // Still 0 after three refusals, since the engine filled no block that could be given back.
    EXPECT_EQ(settingsEngine.optionsFrees, 0);
}

TEST_F(SettingsMarshallingTest, SingleValuesPassThrough) {
    EXPECT_EQ(wrapper->printCopies(), 7);
    wrapper->setPrintCopies(12);
    EXPECT_EQ(settingsEngine.copiesSet, 12);
    EXPECT_EQ(wrapper->settingsLevel(), "user");
    // The engine answers null here, meaning that there is no error, and the wrapper turns that
    // into an empty text.
    EXPECT_EQ(wrapper->presetCompatibilityError(), "");
}

using SettingsWithoutControllerTest = test::WrapperTest;

// Uses the plain WrapperTest, which does not bind the engine by itself, so all three operations
// must fail on the missing bindings.
TEST_F(SettingsWithoutControllerTest, EveryOperationIsRefusedBeforeAnythingIsAllocated) {
    EXPECT_EQ(test::thrownMessage<core::StateError>([&] { wrapper->getSettings(); }),
              "FFI not initialized");
    EXPECT_THROW(wrapper->applySettings(PrintSettings()), core::StateError);
    EXPECT_THROW(wrapper->getPrintEngineOptions("driver:a", "r"), core::StateError);
    // No function was even looked up, so the refusal came before the engine was touched.
    EXPECT_TRUE(engine.lookups.empty());
}
