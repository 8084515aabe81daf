// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Print settings, copies, option lists and print-engine options of the built stand-in engine,
// over the shipped driver catalogue.
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>

#include "engine_fixture.h"
#include "support/print_settings_slots.h"

using namespace vesk;
using test::EngineTest;

namespace {

// The text fields are reached by byte offset instead of by name, so one loop can fill, free,
// compare or read back the whole set. The same order also indexes Read::texts, which is why entry
// i here and text i there belong together.
const std::vector<size_t>& kTextOffsets = test::printSettingsTextOffsets();

// The order of these values matters as well as the values: started() waits for readiness >=
// kReady, which takes in kDegraded (4) as an ended start and leaves out kLoadingDriverCatalog (2).
constexpr std::int32_t kReady = 3;
constexpr std::int32_t kDegraded = 4;
constexpr std::int32_t kLoadingDriverCatalog = 2;

// Returns a reference to the pointer inside the block, so callers can replace or clear the slot as
// well as read it. The offset must be that of a char* field; any other would reinterpret unrelated
// bytes as a pointer.
char*& textSlot(RipPrintSettings& settings, size_t offset) {
    return *reinterpret_cast<char**>(reinterpret_cast<unsigned char*>(&settings) + offset);
}

// Settings as the application hands them in: every text its own malloc'd copy.
class AppSettings {
public:
    // Builds a complete set of settings that the engine accepts, so a test changes only the field
    // it is about. The first loop gives the slots an allocated empty text, which set() then frees
    // and replaces for the fields that need a real value.
    AppSettings() {
        for (size_t offset : kTextOffsets) {
            // The driver profile stays null from the zeroed block, because the engine fills it in
            // from the printer in use. The destructor may still pass it to free(), which does
            // nothing for null.
            if (offset != offsetof(RipPrintSettings, driverProfileId)) {
                textSlot(block, offset) = copy("");
            }
        }
        set(block.inputSlot, "Rear");
        set(block.mediaType, "Plain");
        set(block.quality, "Normal");
        set(block.ditherAlgorithm, "Adaptive");
        set(block.bidirectionalPrinting, "Bidirectional");
        set(block.weave, "Auto");
        set(block.whitePlateMode, "AnyColoredPixel");
        set(block.renderingIntent, "perceptual");
        set(block.unitSystem, "metric");
        set(block.layoutRepeatMode, "single");
        set(block.previewPlane, "color");
        set(block.effectiveLayerOrder, "WhiteOverColor");
        set(block.layerOrder, "WhiteOverColor");
        set(block.printContentMode, "WhiteAndColor");
        block.whiteBackgroundThreshold = 240;
        // Densities and colour adjustments are factors here, so 1.0 rather than the block's zero
        // is the starting value. Left at zero, gamma would be refused: the validation cases
        // already reject 0.1.
        for (double* one : {&block.colorDensity, &block.whiteDensity, &block.cyanDensity,
                            &block.magentaDensity, &block.yellowDensity, &block.blackDensity,
                            &block.brightness, &block.contrast, &block.saturation, &block.gamma,
                            &block.escIFeatherEdge, &block.imageSourceAspectRatio}) {
            *one = 1.0;
        }
        block.blackPointCompensation = true;
        block.whiteChokeMM = 0.3;
        block.autoHeadCleanWhiteAreaMM2 = 1000000;
        block.maxPageWidthMM = 335;
        block.keepAspectRatio = true;
        block.layoutArrayColumns = 1;
        block.layoutArrayRows = 1;
    }
    // The block holds raw owning pointers, so a member-wise copy would make two destructors free
    // the same texts.
    AppSettings(const AppSettings&) = delete;
    AppSettings& operator=(const AppSettings&) = delete;
    ~AppSettings() {
        for (size_t offset : kTextOffsets) {
            std::free(textSlot(block, offset));
        }
    }

    // Frees the old text before copying the new one, so text must not point into the slot being
    // replaced. The slot must hold null or a malloc'd pointer.
    void set(char*& slot, const char* text) {
        std::free(slot);
        slot = copy(text);
    }

    RipPrintSettings block{};

private:
    // Uses malloc because set() and the destructor release with free(). The size includes the
    // terminating zero, so "Rear" takes 5 bytes.
    static char* copy(const char* text) {
        const size_t size = std::strlen(text) + 1;
        auto* result = static_cast<char*>(std::malloc(size));
        std::memcpy(result, text, size);
        return result;
    }
};

// The engine's settings as texts and numbers, its texts already released.
struct Read {
    std::vector<std::string> texts;  // in the order of the text slots
    RipPrintSettings numbers{};      // text slots cleared
    // Finds the position of the offset in the slot list and returns the text at that position. An
    // offset that is not a text slot gives an empty string, just like a slot whose text is empty,
    // so callers pass only offsets of text fields.
    std::string text(size_t offset) const {
        for (size_t i = 0; i < kTextOffsets.size(); ++i) {
            if (kTextOffsets[i] == offset) {
                return texts[i];
            }
        }
        return {};
    }
};

}  // namespace

class SettingsEngineTest : public EngineTest {
protected:
    // Destroys the controllers here rather than at the end of each test, because a failed ASSERT
    // leaves the test body early.
    void TearDown() override {
        for (RipController* controller : controllers) {
            engine().controllerDestroy(controller);
        }
    }

    // A controller whose start-up has ended (ready unless the catalogue or a knob says otherwise).
    RipController* started(const char* readiness = "0", bool awaitEnd = true) {
        // The knob is set before the controller is created and initialized, so that it is in place
        // for the whole start-up. It is set on each call, so a value from an earlier start does
        // not carry over.
        environment.set("VESK_ENGINE_READINESS", readiness);
        RipController* controller = createController();
        // Registered before start-up begins, so TearDown destroys it even when the wait below
        // fails.
        controllers.push_back(controller);
        engine().controllerInitialize(controller);
        // Waiting is skipped for a test that looks at a start-up still under way, since readiness
        // would not reach kReady there. A wait that runs out is recorded as a failure, but the
        // controller is still returned.
        if (awaitEnd) {
            EXPECT_TRUE(eventually(
                [&] { return engine().controllerRuntimeReadiness(controller) >= kReady; }));
        }
        return controller;
    }

    // Turns the engine's block into values that own their memory. Each text is copied into a
    // std::string, given back through the engine's own freeString and its slot cleared, so the
    // block kept in numbers holds no dangling text pointer and a Read can be copied freely.
    Read read(RipController* controller) {
        RipPrintSettings block{};
        engine().controllerGetSettings(controller, &block);
        Read result;
        for (size_t offset : kTextOffsets) {
            char*& text = textSlot(block, offset);
            EXPECT_NE(text, nullptr) << "text slot at " << offset;
            // The expectation above does not stop the test, and building a std::string from null
            // is undefined, so a missing text is stored as empty to keep the later positions in
            // step with kTextOffsets.
            result.texts.emplace_back(text == nullptr ? "" : text);
            engine().freeString(text);
            text = nullptr;
        }
        result.numbers = block;
        return result;
    }

    // The status and the error text of one apply.
    std::pair<std::int32_t, QString> apply(RipController* controller, AppSettings& settings) {
        // Starts as null so that an apply that writes no error hands takeText a defined pointer. A
        // successful apply therefore compares equal to the pair of 0 and an empty QString.
        char* error = nullptr;
        const std::int32_t status =
            engine().controllerSetSettings(controller, &settings.block, &error);
        return {status, takeText(error)};
    }

    // Copies the values out, so the result stays valid after freeOptionArray. The rows still
    // belong to the caller, and with a count of 0 they are not touched.
    std::vector<QString> optionValues(RipOptionItem* rows, int count) {
        std::vector<QString> values;
        values.reserve(count);
        for (int i = 0; i < count; ++i) {
            values.push_back(QString::fromUtf8(rows[i].value));
        }
        return values;
    }

    std::vector<RipController*> controllers;
};

// Reads the settings twice and compares the pointers slot by slot, which shows that each read
// hands out texts the caller may free without affecting another reader.
TEST_F(SettingsEngineTest, DefaultsReadBackWithEveryTextFreshAndTheDriverProfileFilledIn) {
    RipController* controller = started();
    RipPrintSettings first{};
    engine().controllerGetSettings(controller, &first);
    RipPrintSettings second{};
    engine().controllerGetSettings(controller, &second);
    for (size_t offset : kTextOffsets) {
        EXPECT_NE(textSlot(first, offset), nullptr) << offset;
        // Both blocks are still held at this point. Had the first been freed before the second
        // read, the allocator could have reused an address and made two separate texts look
        // shared.
        EXPECT_NE(textSlot(first, offset), textSlot(second, offset)) << offset;
        engine().freeString(textSlot(first, offset));
        engine().freeString(textSlot(second, offset));
    }

    const Read settings = read(controller);
    // Nothing has been applied yet, so this id comes from the engine's choice of printer and not
    // from the settings handed in.
    EXPECT_EQ(settings.text(offsetof(RipPrintSettings, driverProfileId)), "vesk-film-a3");
    EXPECT_EQ(settings.text(offsetof(RipPrintSettings, inputSlot)), "Rear");
    EXPECT_EQ(settings.text(offsetof(RipPrintSettings, bidirectionalPrinting)), "Bidirectional");
    EXPECT_EQ(settings.text(offsetof(RipPrintSettings, effectiveLayerOrder)), "WhiteOverColor");
    EXPECT_EQ(settings.numbers.whiteBackgroundThreshold, 240);
    EXPECT_EQ(settings.numbers.maxPageWidthMM, 335.0);
    EXPECT_EQ(settings.numbers.printNozzles, 0);  // no resolution chosen yet
}

TEST_F(SettingsEngineTest, ApplyOnlyReadsItsInputAndKeepsACopy) {
    RipController* controller = started();
    AppSettings settings;
    settings.set(settings.block.resolution, "720x1440");
    settings.set(settings.block.inputSlot, "Roll");
    settings.set(settings.block.channelMapping, "C,M,Y,K,W,W");
    settings.block.pageWidthMM = 300;
    // Every byte, padding included: the engine must not write into the application's block.
    std::array<unsigned char, sizeof(RipPrintSettings)> before{};
    // Comparing raw bytes covers the numbers, the padding and the pointer values, but not the
    // characters the pointers lead to. The copy of inputSlot on the next line covers those for one
    // text.
    std::memcpy(before.data(), &settings.block, before.size());
    const std::string slotBefore = settings.block.inputSlot;

    EXPECT_EQ(apply(controller, settings), std::make_pair(0, QString()));
    EXPECT_EQ(std::memcmp(before.data(), &settings.block, before.size()), 0);
    EXPECT_EQ(settings.block.inputSlot, slotBefore);

    // Changes "Roll" to "Xoll" in the application's memory after the apply. If the engine had
    // stored the pointer, the read below would return the changed text.
    settings.block.inputSlot[0] = 'X';  // the engine must not have kept the application's text
    const Read stored = read(controller);
    EXPECT_EQ(stored.text(offsetof(RipPrintSettings, inputSlot)), "Roll");
    EXPECT_EQ(stored.numbers.pageWidthMM, 300.0);
    // The printer facts of the chosen resolution.
    EXPECT_EQ(stored.numbers.printNozzles, 180);
    // Differs from the 180 nozzles above: for this resolution the engine reports 176 as effective,
    // so the two fields are not interchangeable.
    EXPECT_EQ(stored.numbers.printEffectiveNozzles, 176);
    EXPECT_EQ(stored.numbers.physicalDpiY, 1440);
    EXPECT_EQ(stored.numbers.printChannelCount, 6);
    // The mapping names six inks for six channels. W appears twice, and a repeated ink is no
    // reason for a warning.
    EXPECT_EQ(stored.text(offsetof(RipPrintSettings, channelMappingWarning)), "");
}

// One case of a field the engine works out: change edits the accepted defaults, check looks at
// what is read back after the apply. GoogleTest uses name as part of the test name, so it must be
// unique and contain only letters, digits and underscores.
struct DerivedCase {
    const char* name;
    std::function<void(AppSettings&)> change;
    std::function<void(const Read&)> check;
};

class SettingsDerivationTest : public SettingsEngineTest,
                               public testing::WithParamInterface<DerivedCase> {};

// GoogleTest finds this overload through the type's namespace and prints the case by name. Without
// it, the struct would be shown as raw bytes.
void PrintTo(const DerivedCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(SettingsDerivationTest, TheEngineDecidesItsOwnFields) {
    RipController* controller = started();
    AppSettings settings;
    GetParam().change(settings);
    ASSERT_EQ(apply(controller, settings).first, 0);
    GetParam().check(read(controller));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsDerivationTest,
    testing::Values(
        DerivedCase{"AutoMirrorFollowsTheLayerOrder",
                    [](AppSettings& s) {
                        // White over colour with both printed is the default here, so the order
                        // alone makes the effective mirror true although the user's own mirror is
                        // off.
                        s.block.autoMirrorByLayerOrder = true;
                        s.block.imageMirrorHorizontal = false;
                    },
                    [](const auto& r) { EXPECT_TRUE(r.numbers.effectiveMirrorHorizontal); }},
        DerivedCase{"WithoutWhiteAndColorTheUserMirrorApplies",
                    [](AppSettings& s) {
                        // Same as the case before except for the content mode. With only colour
                        // printed the layer order has no say, and the user's false comes through.
                        s.block.autoMirrorByLayerOrder = true;
                        s.set(s.block.printContentMode, "ColorOnly");
                        s.block.imageMirrorHorizontal = false;
                    },
                    [](const auto& r) { EXPECT_FALSE(r.numbers.effectiveMirrorHorizontal); }},
        DerivedCase{"ShortChannelMappingWarns",
                    [](AppSettings& s) { s.set(s.block.channelMapping, "C,M,Y"); },
                    [](const auto& r) {
                        EXPECT_EQ(r.text(offsetof(RipPrintSettings, channelMappingWarning)),
                                  "The channel mapping names 3 channels; the printer has 6.");
                    }},
        DerivedCase{"UnknownInkWarns",
                    [](AppSettings& s) { s.set(s.block.channelMapping, "C,M,Y,K,W,Q"); },
                    [](const auto& r) {
                        // Six names are given, so the count check is satisfied and the warning can
                        // only come from the unknown "Q".
                        EXPECT_EQ(r.text(offsetof(RipPrintSettings, channelMappingWarning)),
                                  "The channel mapping names an unknown ink: \"Q\".");
                    }},
        DerivedCase{"ArrayWiderThanThePageOverflows",
                    [](AppSettings& s) {
                        // Three columns of 40 mm with two gaps of 5 mm need 3 * 40 + 2 * 5 = 130
                        // mm, more than the 100 mm page.
                        s.set(s.block.layoutRepeatMode, "array");
                        s.block.pageWidthMM = 100;
                        s.block.imageWidthMM = 40;
                        s.block.layoutArraySpacingMM = 5;
                        s.block.layoutArrayColumns = 3;
                    },
                    [](const auto& r) { EXPECT_TRUE(r.numbers.layoutRepeatOverflow); }},
        DerivedCase{
            "LayerOrderTheDriverLacksFallsBack",
            [](AppSettings& s) {
                s.set(s.block.printerDriver, "vesk-film-a3-tcp");
                s.set(s.block.layerOrder, "WhiteUnderColor");
            },
            [](const auto& r) {
                EXPECT_EQ(r.text(offsetof(RipPrintSettings, driverProfileId)), "vesk-film-a3-tcp");
                EXPECT_EQ(r.text(offsetof(RipPrintSettings, effectiveLayerOrder)),
                          "WhiteOverColor");
                // The requested order is kept as given and only the effective one falls back, so
                // the user's choice is not overwritten by a printer that lacks it.
                EXPECT_EQ(r.text(offsetof(RipPrintSettings, layerOrder)), "WhiteUnderColor");
            }}),
    [](const testing::TestParamInfo<DerivedCase>& info) { return info.param.name; });

// Each case spoils a single field of otherwise accepted settings, so the refusal can be pinned to
// field, the name the error text must quote.
struct InvalidCase {
    const char* name;
    std::function<void(AppSettings&)> change;
    const char* field;
};

class SettingsValidationTest : public SettingsEngineTest,
                               public testing::WithParamInterface<InvalidCase> {};

void PrintTo(const InvalidCase& c, std::ostream* os) {
    *os << c.name;
}

TEST_P(SettingsValidationTest, RefusesAndKeepsWhatItHad) {
    RipController* controller = started();
    // Taken before the apply, so the last check compares the engine with its own earlier state and
    // not with the refused settings.
    const Read before = read(controller);
    AppSettings settings;
    GetParam().change(settings);
    const auto [status, error] = apply(controller, settings);
    EXPECT_NE(status, 0);
    EXPECT_TRUE(error.startsWith("Invalid print settings: \"" + QString(GetParam().field) + "\""))
        << error.toStdString();
    EXPECT_EQ(read(controller).texts, before.texts);
}

// The long page and artwork values are chosen for their wrapped result: 151516937.1 mm / 25.4 *
// 720 is about 4294968296 dots, roughly 1000 above 2^32, so a 32-bit count would see a small,
// plausible size. In the UTF-8 case, C3 announces a second byte that 28 cannot be. The NaN case
// matters because NaN fails every ordered comparison, so a plain test for "too small" or "too
// large" would let it through.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsValidationTest,
    testing::Values(
        InvalidCase{"UnknownUnitSystem",
                    [](AppSettings& s) { s.set(s.block.unitSystem, "furlong"); }, "unitSystem"},
        InvalidCase{"EmptyDirection",
                    [](AppSettings& s) { s.set(s.block.bidirectionalPrinting, ""); },
                    "bidirectionalPrinting"},
        InvalidCase{"NaNPageWidth", [](AppSettings& s) { s.block.pageWidthMM = std::nan(""); },
                    "pageWidthMM"},
        InvalidCase{"InfiniteGamma", [](AppSettings& s) { s.block.gamma = HUGE_VAL; }, "gamma"},
        InvalidCase{"NegativeArtworkWidth", [](AppSettings& s) { s.block.imageWidthMM = -1; },
                    "imageWidthMM"},
        // Long enough to wrap a 32-bit dot count at 720 dpi.
        InvalidCase{"PageLongerThanAPrintCarries",
                    [](AppSettings& s) { s.block.pageHeightMM = 151516937.1; }, "pageHeightMM"},
        InvalidCase{"ArtworkWiderThanAPrintCarries",
                    [](AppSettings& s) { s.block.imageWidthMM = 151516937.1; }, "imageWidthMM"},
        InvalidCase{"NoColumns", [](AppSettings& s) { s.block.layoutArrayColumns = 0; },
                    "layoutArrayColumns"},
        InvalidCase{"FullTurn", [](AppSettings& s) { s.block.imageRotationDegrees = 360; },
                    "imageRotationDegrees"},
        InvalidCase{"UnknownContentMode",
                    [](AppSettings& s) { s.set(s.block.printContentMode, "Everything"); },
                    "printContentMode"},
        InvalidCase{"DensityAboveOne", [](AppSettings& s) { s.block.cyanDensity = 1.2; },
                    "cyanDensity"},
        InvalidCase{"GammaBelowItsRange", [](AppSettings& s) { s.block.gamma = 0.1; }, "gamma"},
        InvalidCase{"ChokeAboveTwoMillimetres", [](AppSettings& s) { s.block.whiteChokeMM = 2.5; },
                    "whiteChokeMM"},
        InvalidCase{"FeatherAboveOne", [](AppSettings& s) { s.block.escIFeatherEdge = 1.5; },
                    "escIFeatherEdge"},
        InvalidCase{"TextNotUtf8", [](AppSettings& s) { s.set(s.block.inkType, "\xC3\x28"); },
                    "inkType"},
        InvalidCase{
            "TextLongerThanAPath",
            [](AppSettings& s) { s.set(s.block.cmykProfilePath, std::string(5000, 'a').c_str()); },
            "cmykProfilePath"}),
    [](const testing::TestParamInfo<InvalidCase>& info) { return info.param.name; });

TEST_F(SettingsEngineTest, CopiesAreBoundedAndTheCompatibilityFollowsTheResolution) {
    RipController* controller = started();
    EXPECT_EQ(engine().controllerPrintCopies(controller), 1);
    // Pairs of the number given and the number kept: 3 is in range, 0 and -7 rise to 1, and 5000
    // drops to 999. Out-of-range counts are adjusted silently, unlike settings, which are refused.
    const std::pair<int, int> bounds[] = {{3, 3}, {0, 1}, {-7, 1}, {5000, 999}};
    for (const auto& [given, kept] : bounds) {
        engine().controllerSetPrintCopies(controller, given);
        EXPECT_EQ(engine().controllerPrintCopies(controller), kept) << given;
    }

    // Without a printer nothing prints, and the selection says so.
    EXPECT_FALSE(engine().controllerPresetSelectionCompatible(controller));
    EXPECT_EQ(takeText(engine().controllerPresetCompatibilityError(controller)),
              "A printer preset must be selected.");
    AppSettings settings;
    settings.set(settings.block.resolution, "360x360");
    // The apply succeeds although the printer offers no 360x360. Validation does not judge a
    // resolution against the printer; the compatibility check below does, and its error names the
    // resolution even though still no printer is selected.
    ASSERT_EQ(apply(controller, settings).first, 0);
    EXPECT_FALSE(engine().controllerPresetSelectionCompatible(controller));
    EXPECT_EQ(takeText(engine().controllerPresetCompatibilityError(controller)),
              "Incompatible preset: resolution = 360x360");
}

TEST_F(SettingsEngineTest, ListsComeFromTheCatalogueForThePrinterInUse) {
    RipController* controller = started();
    RipOptionItem* rows = nullptr;
    int count = engine().controllerGetResolutionOptions(controller, &rows);
    EXPECT_EQ(optionValues(rows, count),
              (std::vector<QString>{"720x720", "720x1440", "1440x1440"}));
    // The array belongs to the engine and is released with the count it came with, before rows is
    // reused for the next list.
    engine().freeOptionArray(rows, count);

    count = engine().controllerGetDriverOptions(controller, &rows);
    // The driver list holds just the printer in use, while the system profile list further down
    // names all three printers of the catalogue.
    EXPECT_EQ(optionValues(rows, count), (std::vector<QString>{"vesk-film-a3"}));
    engine().freeOptionArray(rows, count);

    count = engine().controllerGetLayerOrderOptions(controller, &rows);
    EXPECT_EQ(optionValues(rows, count),
              (std::vector<QString>{"WhiteOverColor", "WhiteUnderColor"}));
    engine().freeOptionArray(rows, count);

    count = engine().controllerGetSystemPrinterProfileOptions(controller, &rows);
    EXPECT_EQ(optionValues(rows, count),
              (std::vector<QString>{"vesk-film-a3", "vesk-film-a1-roll", "vesk-film-a3-tcp"}));
    engine().freeOptionArray(rows, count);

    RipPrinterInfo* printers = nullptr;
    count = engine().controllerEnumeratePrinters(controller, &printers);
    // Stops the test on a different count, because the lines below index entries 0 and 2.
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(printers[0].engineText16, "vesk_original");
    EXPECT_TRUE(printers[0].engineFlag);
    EXPECT_STREQ(printers[2].engineText16, "custom");
    EXPECT_FALSE(printers[2].engineFlag);
    engine().freePrinterArray(printers, count);

    EXPECT_EQ(takeText(engine().controllerPrinterProfileName(controller)),
              "Vesk Film A3 (6 channels)");
    EXPECT_TRUE(engine().controllerCurrentPrinterProfileIsSystem(controller));

    // A printer in use named by the settings.
    AppSettings settings;
    settings.set(settings.block.printerDriver, "vesk-film-a1-roll");
    ASSERT_EQ(apply(controller, settings).first, 0);
    count = engine().controllerGetResolutionOptions(controller, &rows);
    // The same call gave three resolutions before the apply, so the list follows the printer named
    // in the settings rather than a fixed default.
    EXPECT_EQ(optionValues(rows, count), (std::vector<QString>{"720x1440"}));
    engine().freeOptionArray(rows, count);
}

TEST_F(SettingsEngineTest, PrintEngineOptionsOfAPrinterAtAResolution) {
    RipController* controller = started();
    RipPrintEngineOptions options{};
    char* error = nullptr;
    // The temporary QByteArrays supply writable char pointers and live until the end of the full
    // expression, which is long enough for the call but not for keeping the pointers.
    ASSERT_TRUE(engine().controllerGetPrintEngineOptions(
        controller, QByteArray("driver:vesk-film-a3").data(), QByteArray("720x1440").data(),
        &options, &error));
    EXPECT_EQ(error, nullptr);
    ASSERT_EQ(options.inputSlotCount, 2);
    EXPECT_STREQ(options.inputSlots[0].value, "Rear");
    EXPECT_EQ(options.inputSlots[0].number, 335.0);
    EXPECT_EQ(options.inputSlots[1].number, 330.0);
    EXPECT_EQ(optionValues(options.directions, options.directionCount),
              (std::vector<QString>{"Bidirectional", "Unidirectional"}));
    EXPECT_EQ(options.ditherCount, 3);
    EXPECT_EQ(options.weaveCount, 3);
    EXPECT_TRUE(options.featherSupported);
    // Releases the lists inside the struct, not the struct itself, which is a local and is filled
    // again by the next call.
    engine().freePrintEngineOptions(&options);

    // The network printer has no input slot to choose.
    ASSERT_TRUE(engine().controllerGetPrintEngineOptions(
        controller, QByteArray("system:vesk-film-a3-tcp").data(), QByteArray("720x1440").data(),
        &options, &error));
    EXPECT_EQ(options.inputSlotCount, 0);
    // An empty list is a null pointer with a count of 0, so callers must go by the count before
    // reading a row.
    EXPECT_EQ(options.inputSlots, nullptr);
    EXPECT_FALSE(options.featherSupported);
    engine().freePrintEngineOptions(&options);

    // Expects a refusal and returns its text. Each call starts with a fresh zeroed block and
    // checks that inputSlots is still null afterwards, so there are no options to free on this
    // path.
    const auto refusal = [&](const char* ref, const char* resolution) {
        RipPrintEngineOptions untouched{};
        char* text = nullptr;
        EXPECT_FALSE(engine().controllerGetPrintEngineOptions(
            controller, QByteArray(ref).data(), QByteArray(resolution).data(), &untouched, &text));
        EXPECT_EQ(untouched.inputSlots, nullptr);
        return takeText(text);
    };
    EXPECT_EQ(refusal("driver:vesk-film-a3", "360x360"),
              "\"Vesk Film A3 (6 channels)\" has no options for this resolution: \"360x360\".");
    EXPECT_EQ(refusal("driver:none", "720x1440"), "Unknown printer: \"driver:none\".");
    // The id itself exists in the catalogue; it is refused because a reference needs a prefix such
    // as "driver:" or "system:".
    EXPECT_EQ(refusal("vesk-film-a3", "720x1440"), "Unknown printer: \"vesk-film-a3\".");
}

TEST_F(SettingsEngineTest, WhileTheCatalogueLoadsListsAreEmptyAndOptionsNotReady) {
    RipController* controller = started("0,stuck", false);
    // Waits for exactly the loading stage. Checking straight after initialize could catch an
    // earlier stage, and waiting for kReady would not end while the catalogue is held up.
    ASSERT_TRUE(eventually(
        [&] { return engine().controllerRuntimeReadiness(controller) == kLoadingDriverCatalog; }));
    EXPECT_TRUE(engine().controllerDriverCatalogLoading(controller));
    // A non-null start value proves that the engine writes null itself. With a null start, an
    // engine that left the output alone would pass the check below as well.
    RipOptionItem* rows = reinterpret_cast<RipOptionItem*>(0x1);
    EXPECT_EQ(engine().controllerGetResolutionOptions(controller, &rows), 0);
    EXPECT_EQ(rows, nullptr);

    RipPrintEngineOptions options{};
    char* error = nullptr;
    // The printer and resolution are a pair that a ready controller accepts, so the refusal can
    // only be about readiness.
    EXPECT_FALSE(engine().controllerGetPrintEngineOptions(
        controller, QByteArray("driver:vesk-film-a3").data(), QByteArray("720x1440").data(),
        &options, &error));
    EXPECT_TRUE(takeText(error).contains("not ready"));
}

TEST_F(SettingsEngineTest, ACatalogueThatCannotBeReadEndsTheStartDegradedWithWhy) {
    // Three ways to fail: a syntax error, where the third line lacks its closing bracket and the
    // reason names that line; text that parses but has no driver entry; and a null text, for which
    // no file is written at all.
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"format = 1\ndefault_driver = \"x\"\n[[driver]\n", "catalog.toml:3"},
        {"format = 1\ndefault_driver = \"none\"\n", "\"driver\" is missing"},
        {nullptr, "cannot be read"},
    };
    // Kept because the loop points the fixture's resource folder at temporary ones, which are
    // deleted at the end of each pass.
    const QByteArray shipped = resource;
    for (const auto& c : cases) {
        QTemporaryDir folder;
        if (c.text != nullptr) {
            // The file object lives only in this block, so its content is flushed and closed
            // before the controller starts reading.
            QFile file(folder.filePath("catalog.toml"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.text);
        }
        resource = folder.path().toUtf8();
        // Waits for the end of start-up, so the temporary folder still exists while the catalogue
        // is being read.
        RipController* controller = started();
        // Checked for equality because started() accepts ready just as well as degraded.
        EXPECT_EQ(engine().controllerRuntimeReadiness(controller), kDegraded);
        const QString why = takeText(engine().controllerRuntimeReadinessError(controller));
        EXPECT_TRUE(why.startsWith("Driver catalogue could not be loaded: ")) << why.toStdString();
        EXPECT_TRUE(why.contains(c.reason)) << why.toStdString();
    }
    resource = shipped;
}

TEST_F(SettingsEngineTest, SavedSettingsStartTheNextSessionAndSetupWaitsForAUserPrinter) {
    RipController* first = started();
    EXPECT_EQ(takeText(engine().controllerSettingsLevel(first)), "system");
    EXPECT_TRUE(engine().controllerPrinterSetupRequired(first));
    AppSettings settings;
    settings.set(settings.block.resolution, "720x720");
    ASSERT_EQ(apply(first, settings).first, 0);
    ASSERT_TRUE(engine().controllerSaveSettings(first));
    EXPECT_EQ(takeText(engine().controllerSettingsLevel(first)), "user");

    // These arrays own the characters the draft points to, so they must outlive the create call.
    // The draft's text fields take plain pointers and copy nothing.
    QByteArray driver("driver:vesk-film-a3-tcp"), name("Network"), none, host("127.0.0.1");
    RipPrinterCreateDraft printer{};
    printer.driverRef = driver.data();
    printer.name = name.data();
    printer.queueId = none.data();
    printer.defaultQualityId = none.data();
    printer.tcpHost = host.data();
    printer.tcpPort = 9100;
    char* ref = nullptr;
    char* error = nullptr;
    // The streamed message is evaluated only on failure, so takeText does not run when the printer
    // is created. On success ref holds a text from the engine, which is freed below.
    ASSERT_TRUE(engine().controllerCreateUserPrinter(first, &printer, &ref, &error))
        << takeText(error).toStdString();
    engine().freeString(ref);

    // The first controller is still alive, since TearDown destroys it. Of the two changes made
    // through it, the saved resolution must show up here as the "user" level, and the created
    // printer must end the need for setup.
    RipController* second = started();
    EXPECT_EQ(read(second).text(offsetof(RipPrintSettings, resolution)), "720x720");
    EXPECT_EQ(takeText(engine().controllerSettingsLevel(second)), "user");
    EXPECT_FALSE(engine().controllerPrinterSetupRequired(second));
}
