// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The gateway's conversions between the engine's flat draft and the typed drafts.
#include <gtest/gtest.h>

#include "core/errors.h"
#include "models/rip_preset_gateway.h"
#include "preset_engine.h"
#include "support/thrown.h"

using namespace vesk;
using models::RipPresetGateway;
using records::NativePresetEditorDraft;

namespace {

// Both references carry a full UUID after "user:", because a shorter one such as "user:x" is
// refused as an invalid user preset UUID. The draft's own ref and its ownerRef get different
// values, so a conversion that swapped the two would show in the round trip.
const QString kPrinter = QStringLiteral("user:00000000-0000-0000-0000-000000000001");
const QString kPreset = QStringLiteral("user:00000000-0000-0000-0000-000000000002");

// A flat draft of the kind with a value in each of its 40 fields that no fixed value equals.
NativePresetEditorDraft everyValue(int kind) {
    NativePresetEditorDraft d;
    d.kind = kind;
    d.ref = kPreset;
    d.name = "Name";
    d.sourceRef = "system:source";
    d.ownerRef = kPrinter;
    // Code 1 has to agree with the "user:" prefix of ref. With 0 beside the same ref the draft is
    // refused as inconsistent, and 5 is refused as no origin at all.
    d.origin = 1;
    d.driverId = "driver-id";
    d.driverText = "driver text";
    d.supportedResolutions = {"720x720", "1440x720"};
    d.defaultPageWidthMm = 210.5;
    d.defaultPageHeightMm = 297.25;
    d.maxPageWidthMm = 330.125;
    d.channelMapping = {"C", "M", "W"};
    // Channels 1 and 3 of the three mapped ones are editable, so the typed draft holds channel 2
    // as locked, and the way back has to rebuild {1, 3} from that.
    d.editableChannels = {1, 3};
    d.defaultQualityId = "q-default";
    // Ids and names are paired by position: the typed draft turns them into {"q1", "Fast"} and
    // {"q2", "Fine"}. Keep both lists the same length.
    d.qualityIds = {"q1", "q2"};
    d.qualityNames = {"Fast", "Fine"};
    d.brand = "Brand";
    d.inkType = "ink text";
    // The ten numbers differ from one another, so two calibration fields swapped on the way would
    // not compare equal.
    d.calibrations = {{"drv", "720x720", "/icc/a.icc", 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9,
                       1.1, "perceptual", true}};
    d.resolution = "1440x720";
    d.dither = "dither";
    d.weave = "weave";
    d.feather = 0.75;
    d.bidirectionalPrinting = true;
    d.inputSlot = "Front";
    d.mediaType = "media";
    d.extraOption = "extra";
    d.whiteMode = "FillAll";
    d.mirrorHorizontal = true;
    // False on purpose: inks and qualities write 1 here, so true could not tell a kept value from
    // the fixed one.
    d.removeWhiteBackground = false;
    d.whiteBackgroundThreshold = 201;
    d.whiteChokeMM = 0.45;
    d.autoHeadCleanWhiteAreaMM2 = 123456;
    d.layerOrder = "WhiteUnderColor";
    d.allowAutoMirrorByLayerOrder = true;
    d.layerOrders = {"WhiteOverColor", "WhiteUnderColor"};
    d.preferredResolution = "720x720";
    d.tcpHost = "10.0.0.9";
    d.tcpPort = 9101;
    return d;
}

// Converts to the typed draft and back. A field that the typed draft has no place for comes back
// with the fixed value that draftToNative writes, not with the value that went in.
NativePresetEditorDraft roundTrip(const NativePresetEditorDraft& native,
                                  const QList<records::NativeDriverProfile>& drivers = {}) {
    return RipPresetGateway::draftToNative(RipPresetGateway::draftFromNative(native, drivers));
}

// Both sides are compared as text by field name, so a failure names the field and the kind. A
// field added to the flat draft needs a value in everyValue, a row here and a new count.
TEST(PresetGatewayTest, EachKindKeepsItsFortyValuesAndWritesFixedOnesForTheRest) {
    // Marks a field that must come back with the text it had before. Any other entry is the
    // literal text expected, with quotes around strings and "[0:]" for an empty list.
    const std::string kept = "=";
    // Per field: what a printer, an ink and a quality draft writes back.
    const std::vector<std::array<std::string, 4>> table = {
        {"kind", kept, kept, kept},
        {"ref", kept, kept, kept},
        {"name", kept, kept, kept},
        {"sourceRef", kept, kept, kept},
        {"ownerRef", R"("")", R"("")", kept},
        {"origin", kept, kept, kept},
        {"driverId", kept, R"("")", R"("")"},
        {"driverText", kept, R"("")", R"("")"},
        {"supportedResolutions", kept, "[0:]", kept},
        {"defaultPageWidthMm", kept, "0", "0"},
        {"defaultPageHeightMm", kept, "0", "0"},
        {"maxPageWidthMm", kept, "0", "0"},
        {"channelMapping", kept, "[0:]", "[0:]"},
        {"editableChannels", kept, "[0:]", "[0:]"},
        {"defaultQualityId", kept, R"("")", R"("")"},
        {"qualityIds", kept, "[0:]", "[0:]"},
        {"qualityNames", kept, "[0:]", "[0:]"},
        {"brand", R"("")", kept, R"("")"},
        {"inkText", R"("")", kept, R"("")"},
        {"calibrations", "[0:]", kept, "[0:]"},
        {"resolution", R"("")", R"("")", kept},
        {"dither", R"("")", R"("")", kept},
        {"weave", R"("")", R"("")", kept},
        {"feather", "0", "0", kept},
        {"bidirectionalPrinting", "0", "0", kept},
        {"inputSlot", kept, R"("Rear")", R"("Rear")"},
        {"printerTextA", kept, R"("Plain")", R"("Plain")"},
        {"printerTextB", kept, R"("None")", R"("None")"},
        {"whiteMode", kept, R"("AnyColoredPixel")", R"("AnyColoredPixel")"},
        {"mirrorHorizontal", kept, "0", "0"},
        {"removeWhiteBackground", kept, "1", "1"},
        {"whiteBackgroundThreshold", kept, "245", "245"},
        {"whiteChokeMM", "0.3", kept, "0.3"},
        {"autoHeadCleanWhiteAreaMM2", kept, "1000000", "1000000"},
        {"layerOrder", kept, R"("WhiteOverColor")", R"("WhiteOverColor")"},
        {"allowAutoMirrorByLayerOrder", kept, "0", "0"},
        {"layerOrders", kept, "[0:]", "[0:]"},
        {"preferredResolution", kept, R"("")", R"("")"},
        {"tcpHost", kept, R"("127.0.0.1")", R"("127.0.0.1")"},
        {"tcpPort", kept, "9100", "9100"},
    };
    // The two size checks tie the table to the described draft: a field added to the description
    // without a row here fails the test instead of going unnoticed.
    ASSERT_EQ(table.size(), 40u);
    // Kinds 0, 1 and 2 are printer, ink and quality. Kind 3, the driver, has no editable draft and
    // is tried in the last test.
    for (int kind = 0; kind < 3; ++kind) {
        const NativePresetEditorDraft native = everyValue(kind);
        const auto before = test::describeNativeDraft(native);
        const auto after = test::describeNativeDraft(roundTrip(native));
        ASSERT_EQ(after.size(), 40u);
        for (const auto& row : table) {
            // Column 0 is the field name, so the kind is moved up by one. For whiteChokeMM, kind 1
            // reads row[2], which is "=", and expects the text of 0.45; kind 2 reads row[3] and
            // expects "0.3".
            const std::string& expected = row[std::size_t(kind) + 1];
            EXPECT_EQ(after.at(row[0]), expected == kept ? before.at(row[0]) : expected)
                << row[0] << " of kind " << kind;
        }
    }
}

// The engine lists the channels whose mapping may change; the application holds the locked ones.
TEST(PresetGatewayTest, EditableChannelsBecomeLockedOnesAndBackAgain) {
    struct Case {
        QList<int> editable;
        std::set<int> locked;
    };
    const std::vector<Case> cases = {
        {{2}, {1, 3, 4}},
        {{1, 2, 3, 4}, {}},
        {{}, {1, 2, 3, 4}},  // nothing said: nothing may change
        {{4, 7, 0, -1}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        NativePresetEditorDraft native = everyValue(0);
        // Four mapped channels make the valid numbers 1 to 4. From {4, 7, 0, -1} just 4 counts, so
        // 1, 2 and 3 are locked and the numbers outside the range vanish without an error.
        native.channelMapping = {"C", "M", "Y", "W"};
        native.editableChannels = c.editable;
        const auto draft = std::get<records::PrinterPresetEditorDraft>(
            RipPresetGateway::draftFromNative(native, {}));
        EXPECT_EQ(draft.lockedChannels, c.locked);
        // The expected way back is every channel from 1 to 4 that is not locked, in rising order.
        // Locked {1, 3, 4} gives {2}, and {4, 7, 0, -1} comes back as {4}, not as it went in.
        QList<int> editable;
        for (int channel = 1; channel <= 4; ++channel) {
            if (c.locked.count(channel) == 0) {
                editable.append(channel);
            }
        }
        EXPECT_EQ(RipPresetGateway::draftToNative(draft).editableChannels, editable);
    }
    NativePresetEditorDraft native = everyValue(0);
    native.channelMapping = {"C", "M", "Y"};
    auto draft =
        std::get<records::PrinterPresetEditorDraft>(RipPresetGateway::draftFromNative(native, {}));
    // With each of the three channels locked the list goes out empty, and an empty list is read as
    // everything locked, so this state survives a further round trip.
    draft.lockedChannels = {1, 2, 3};
    EXPECT_TRUE(RipPresetGateway::draftToNative(draft).editableChannels.isEmpty());
}

TEST(PresetGatewayTest, APrinterDraftTakesItsClassQualitiesAndConnectionDefaults) {
    NativePresetEditorDraft native = everyValue(0);
    native.tcpHost = "";
    native.tcpPort = 0;
    // The class is looked up by driver id, not by position, and the first match wins: "driver-id"
    // gives "vesk_original" although a later entry with the same id says "second".
    const QList<records::NativeDriverProfile> drivers = {
        {.id = "other", .printerClass = "custom"},
        {.id = "driver-id", .printerClass = "vesk_original"},
        {.id = "driver-id", .printerClass = "second"},
    };
    auto printer = std::get<records::PrinterPresetEditorDraft>(
        RipPresetGateway::draftFromNative(native, drivers));
    EXPECT_EQ(printer.printerClass, "vesk_original");
    EXPECT_EQ(printer.driverRef, records::PresetRef::driver("driver-id"));
    EXPECT_EQ(printer.qualityOptions,
              (QList<records::PrinterQualityOption>{{"q1", "Fast"}, {"q2", "Fine"}}));
    EXPECT_EQ(printer.tcpHost, "127.0.0.1");
    EXPECT_EQ(printer.tcpPort, 9100);
    // Port 5 is kept as it is, since it is not the 0 that asks for the default. A driver id
    // missing from the list is no error and leaves the class empty.
    native.tcpPort = 5;
    native.driverId = "unknown";
    printer = std::get<records::PrinterPresetEditorDraft>(
        RipPresetGateway::draftFromNative(native, drivers));
    EXPECT_EQ(printer.tcpPort, 5);
    EXPECT_EQ(printer.printerClass, "");
}

TEST(PresetGatewayTest, ADraftThatDoesNotAddUpIsAFormatError) {
    struct Case {
        // Applied to a draft that converts without error, so the one field it changes is the sole
        // cause of the message.
        std::function<void(NativePresetEditorDraft&)> spoil;
        int kind;
        QString message;
    };
    // The kind is chosen so that the draft holds the spoiled field: ownerRef is kept by qualities
    // alone and driverId by printers alone.
    const std::vector<Case> cases = {
        {[](auto& d) { d.origin = 0; }, 1, "Native preset draft origin is inconsistent."},
        {[](auto& d) { d.origin = 5; }, 1, "Invalid native preset origin: 5"},
        {[](auto& d) { d.kind = 9; }, 9, "Invalid native preset kind: 9"},
        {[](auto& d) { d.ref = "user:x"; }, 1, "Invalid user preset UUID: user:x"},
        {[](auto& d) { d.sourceRef = "nowhere"; }, 1, "Invalid preset reference: nowhere"},
        {[](auto& d) { d.ownerRef = ""; }, 2, "Invalid preset reference: "},
        {[](auto& d) { d.driverId = "a/b"; }, 0, "Invalid preset reference id: driver:a/b"},
    };
    for (const Case& c : cases) {
        NativePresetEditorDraft native = everyValue(c.kind);
        c.spoil(native);
        EXPECT_EQ(test::thrownMessage<core::FormatException>(
                      [&] { RipPresetGateway::draftFromNative(native, {}); }),
                  c.message);
    }
    // Kind 3 is a known kind, unlike 9, so it is refused with another exception type and its own
    // message. Code that catches FormatException alone would miss it.
    EXPECT_EQ(test::thrownMessage<models::PresetNativeException>(
                  [] { RipPresetGateway::draftFromNative(everyValue(3), {}); }),
              "Driver profiles are read-only.");
}

}  // namespace
