// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The structures shared with the engine library. Both sides compile this one file; the layout is
// the natural C layout of x86-64 and every offset and size is part of the interface.
#pragma once

#include <cstddef>
#include <cstdint>

// Opaque handle of an engine controller: the application stores, compares and passes it only.
struct RipController;

// The readiness callback the engine may call from any of its threads.
typedef void (*RipRuntimeReadinessCallback)(void* userData);

// The three 32-bit numbers end at byte 12, so the compiler adds 4 bytes of padding to put pixels
// on an 8-byte boundary at 16. A fourth int32_t after bytesPerPixel would fill that gap without
// moving the pointer.
struct RipImageData {
    int32_t width;
    int32_t height;
    int32_t bytesPerPixel;
    uint8_t* pixels;
};

struct RipPrinterInfo {
    // The number in an engineText or engineFlag name is that field's byte offset in its own
    // structure, here and in RipDriverProfile and RipJobInfo. Moving such a field makes its name
    // wrong as well as its pin.
    char* engineText0;
    char* engineText8;
    char* engineText16;
    bool engineFlag;
};

struct RipOptionItem {
    char* value;
    char* label;
    // One byte at 16, then 7 bytes of padding, because the double after it must start on a
    // multiple of 8.
    bool flag;
    double number;
};

struct RipDriverProfile {
    char* id;
    char* name;
    char* engineText16;
    char* engineText24;
    char* printerClass;
    // An array of engineTextCount strings. The count follows at 48 and takes 4 bytes, and 4 more
    // are padding before engineText56.
    char** engineTexts;
    int32_t engineTextCount;
    char* engineText56;
    char* engineText64;
    bool engineFlag72;
    bool engineFlag73;
};

struct RipSupportedPrinterQueue {
    char* id;
    char* model;
    char* driverRef;
    char* detail;
    // The two flags share one 8-byte step, at 32 and 33, and displayName starts the next one at
    // 40. Another bool directly after bound would fit without moving displayName.
    bool isDefault;
    bool bound;
    char* displayName;
};

struct RipPrinterCreateDraft {
    char* driverRef;
    char* name;
    char* queueId;
    // Pointer and count travel together: the array does not mark its own end, so a reader has to
    // stop at channelMappingCount.
    char** channelMapping;
    int32_t channelMappingCount;
    char* defaultQualityId;
    char* tcpHost;
    int32_t tcpPort;
};

struct RipPresetItem {
    char* ref;
    char* name;
    char* detail;
    char* sourceRef;
    char* ownerRef;
    int32_t origin;
    // Sits directly behind the 4 bytes of origin, at 44, so the two share 8 bytes and reason
    // follows at 48. Swapping the two fields would move both.
    bool compatible;
    char* reason;
};

struct RipInkCalibrationDraft {
    // This and resolution form the key of a row, as RIP_INK_CALIBRATION_KEY lists them; the fields
    // after them are what the row sets for that pair.
    char* driverId;
    char* resolution;
    char* iccPath;
    // Ten doubles run without a gap from here to gamma, bytes 24 to 103. Exchanging two of them
    // would still compile on both sides and keep the size, and only the offset pins below would
    // notice.
    double colorDensity;
    double whiteDensity;
    double cyanDensity;
    double magentaDensity;
    double yellowDensity;
    double blackDensity;
    double brightness;
    double contrast;
    double saturation;
    double gamma;
    char* renderingIntent;
    bool blackPointCompensation;
};

// One structure serves printer, ink and quality presets, so a given preset uses only part of the
// slots. The lists in rip_preset_draft_fields.h say which single values belong to which kind:
// tcpHost to a printer, brand to an ink, dither to a quality. Arrays and identity fields are not
// in those lists and have to be copied by hand, so a new one needs a change at each copy site.
struct RipPresetEditorDraft {
    int32_t kind;
    char* ref;
    char* name;
    char* sourceRef;
    char* ownerRef;
    int32_t origin;
    char* driverId;
    char* driverText;
    char** supportedResolutions;
    int32_t supportedResolutionCount;
    // The names here end in Mm while the engine's preset fields end in MM; the printer list pairs
    // the two spellings, so a rename has to be made there too.
    double defaultPageWidthMm;
    double defaultPageHeightMm;
    double maxPageWidthMm;
    char** channelMapping;
    int32_t channelCount;
    // 1-based numbers of the channels whose mapping may change; every channel not listed is
    // locked, so an empty list locks them all. The engine checks the locks again when a printer
    // is created or saved. The application shows the complement as its locked channels.
    int32_t* editableChannels;
    // With channelCount 6 and editableChannels holding 5 and 6, channels 1 to 4 are locked. Take 1
    // off a listed number before using it as an index into a zero-based array.
    int32_t editableChannelCount;
    char* defaultQualityId;
    // qualityIds and qualityNames are parallel arrays that share qualityCount: entry i of one
    // belongs to entry i of the other, so both must be filled and shortened together.
    char** qualityIds;
    char** qualityNames;
    int32_t qualityCount;
    char* brand;
    char* inkType;
    // Points to the rows themselves, not to pointers, so row i starts 120 * i bytes in. A change
    // to the size of RipInkCalibrationDraft therefore shifts every row after the first.
    RipInkCalibrationDraft* calibrations;
    int32_t calibrationCount;
    // The quality preset's own resolution. A printer preset uses preferredResolution further down,
    // and a calibration row has a third one in its key.
    char* resolution;
    char* dither;
    char* weave;
    // Takes its bounds from the print setting escIFeatherEdge, not from one called feather.
    double feather;
    // The engine's quality preset calls this field bidirectional; the quality list holds the
    // pairing.
    bool bidirectionalPrinting;
    char* inputSlot;
    char* mediaType;
    char* extraOption;
    char* whiteMode;
    bool mirrorHorizontal;
    bool removeWhiteBackground;
    int32_t whiteBackgroundThreshold;
    // Belongs to the ink list although it stands among printer values, so copying the printer
    // values alone leaves it untouched.
    double whiteChokeMM;
    int32_t autoHeadCleanWhiteAreaMM2;
    char* layerOrder;
    bool allowAutoMirrorByLayerOrder;
    char** layerOrders;
    int32_t layerOrderCount;
    char* preferredResolution;
    char* tcpHost;
    int32_t tcpPort;
};

struct RipWorkspaceLocalState {
    char* printerRef;
    char* inkRef;
    char* qualityRef;
    char* queueName;
    int32_t outputTarget;
    bool queueBound;
    bool localSettingsSaved;
    double dockWidth;
};

// Four arrays of RipOptionItem, each with its own count directly behind it. The items lie in the
// array by value, 32 bytes apart.
struct RipPrintEngineOptions {
    RipOptionItem* inputSlots;
    int32_t inputSlotCount;
    RipOptionItem* dithers;
    int32_t ditherCount;
    RipOptionItem* weaves;
    int32_t weaveCount;
    RipOptionItem* directions;
    int32_t directionCount;
    bool featherSupported;
};

struct RipRecentProjectItem {
    char* path;
    char* name;
    char* lastOpenedAt;
    char* thumbnailPath;
    bool available;
};

// The printerQueue of RipPrintSettings that stands for output to a print file, for a printer
// whose output target is a file.
#define RIP_PRINT_TO_FILE_QUEUE "__rip_print_to_file__"

// One slot per line of rip_print_settings_fields.inc.
#define RIP_PRINT_SLOT_Text char*
// These names are pasted together from the slot column, so a slot word without a macro here fails
// to compile. The types also fix the width: giving Flag an int32_t would shift the fields behind
// it.
#define RIP_PRINT_SLOT_Flag bool
#define RIP_PRINT_SLOT_Int int32_t
#define RIP_PRINT_SLOT_Real double
struct RipPrintSettings {
// Turns each list line into one member: slot Real with name gamma becomes "double gamma;". The
// order of the list is thus the order in memory, and the remaining columns are ignored in this
// pass. The macro is undefined after the include so that the offset checks below can read the same
// list with another body.
#define RIP_PRINT_SETTING(slot, name, offset, app, init, bounds, proof) RIP_PRINT_SLOT_##slot name;
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING
};

struct RipJobInfo {
    char* name;
    char* engineText8;
    char* subtitle;
    char* engineText24;
    char* engineText32;
    char* engineText40;
    char* engineText48;
    char* thumbnailPath;
    bool active;
    char* cacheKeyFirst;
    char* cacheKeySecond;
    int32_t cacheKeyNumber;
    bool sourceIccMissing;
};

struct RipDropSizeFineScanRequest {
    char* outputPath;
    char* channel;
    int32_t compareMode;
    double density;
};

struct RipDropSizeFineScanOptions {
    // Holds channelCount strings; the count at 8 is followed by 4 bytes of padding before the
    // first double at 16.
    char** channels;
    int32_t channelCount;
    double dropSize1;
    double dropSize2;
    double dropSize3;
    int32_t dropModeCode;
    bool available;
    bool counterpartSelectable;
    int32_t counterpartMask;
};

// Number of entries of the structure-size descriptor (rip_ffi_abi_struct_sizes), in this order:
// RipImageData, RipPrinterInfo, RipOptionItem, RipDriverProfile, RipSupportedPrinterQueue,
// RipPrinterCreateDraft, RipPresetItem, RipInkCalibrationDraft, RipPresetEditorDraft,
// RipWorkspaceLocalState, RipPrintEngineOptions, RipRecentProjectItem, RipPrintSettings,
// RipJobInfo, RipDropSizeFineScanRequest, RipDropSizeFineScanOptions.
inline constexpr int32_t kRipAbiStructCount = 16;

// The type and field names are turned into text, so a failure reads, for example,
// "RipImageData.pixels moved". The macro ends without a semicolon, which the place of use
// supplies.
#define RIP_FFI_PIN(type, field, offset) \
    static_assert(offsetof(type, field) == (offset), #type "." #field " moved")
// Catches what the pins cannot: a field added at the end moves nothing but can enlarge the
// structure. A small field that fits into padding changes neither offset nor size, as a second
// bool at the end of RipPrinterInfo would, so each new field needs a pin of its own.
#define RIP_FFI_SIZE(type, bytes) static_assert(sizeof(type) == (bytes), #type " changed size")

// The numbers below hold only for these widths. With 4-byte pointers RipPrinterInfo would take 16
// bytes instead of 32.
static_assert(sizeof(void*) == 8 && sizeof(double) == 8 && sizeof(bool) == 1,
              "the engine interface is laid out for a 64-bit target");

// The last field ends at 24, already a multiple of 8, so this structure has no padding at its end.
RIP_FFI_SIZE(RipImageData, 24);
RIP_FFI_PIN(RipImageData, width, 0);
RIP_FFI_PIN(RipImageData, height, 4);
RIP_FFI_PIN(RipImageData, bytesPerPixel, 8);
RIP_FFI_PIN(RipImageData, pixels, 16);

RIP_FFI_SIZE(RipPrinterInfo, 32);
RIP_FFI_PIN(RipPrinterInfo, engineText0, 0);
RIP_FFI_PIN(RipPrinterInfo, engineText8, 8);
RIP_FFI_PIN(RipPrinterInfo, engineText16, 16);
RIP_FFI_PIN(RipPrinterInfo, engineFlag, 24);

RIP_FFI_SIZE(RipOptionItem, 32);
RIP_FFI_PIN(RipOptionItem, value, 0);
RIP_FFI_PIN(RipOptionItem, label, 8);
RIP_FFI_PIN(RipOptionItem, flag, 16);
RIP_FFI_PIN(RipOptionItem, number, 24);

// The two flags end at byte 74, and the size is rounded up to 80 so that the pointers stay aligned
// in an array of profiles.
RIP_FFI_SIZE(RipDriverProfile, 80);
RIP_FFI_PIN(RipDriverProfile, id, 0);
RIP_FFI_PIN(RipDriverProfile, name, 8);
RIP_FFI_PIN(RipDriverProfile, engineText16, 16);
RIP_FFI_PIN(RipDriverProfile, engineText24, 24);
RIP_FFI_PIN(RipDriverProfile, printerClass, 32);
RIP_FFI_PIN(RipDriverProfile, engineTexts, 40);
RIP_FFI_PIN(RipDriverProfile, engineTextCount, 48);
RIP_FFI_PIN(RipDriverProfile, engineText56, 56);
RIP_FFI_PIN(RipDriverProfile, engineText64, 64);
RIP_FFI_PIN(RipDriverProfile, engineFlag72, 72);
RIP_FFI_PIN(RipDriverProfile, engineFlag73, 73);

RIP_FFI_SIZE(RipSupportedPrinterQueue, 48);
RIP_FFI_PIN(RipSupportedPrinterQueue, id, 0);
RIP_FFI_PIN(RipSupportedPrinterQueue, model, 8);
RIP_FFI_PIN(RipSupportedPrinterQueue, driverRef, 16);
RIP_FFI_PIN(RipSupportedPrinterQueue, detail, 24);
RIP_FFI_PIN(RipSupportedPrinterQueue, isDefault, 32);
RIP_FFI_PIN(RipSupportedPrinterQueue, bound, 33);
RIP_FFI_PIN(RipSupportedPrinterQueue, displayName, 40);

RIP_FFI_SIZE(RipPrinterCreateDraft, 64);
RIP_FFI_PIN(RipPrinterCreateDraft, driverRef, 0);
RIP_FFI_PIN(RipPrinterCreateDraft, name, 8);
RIP_FFI_PIN(RipPrinterCreateDraft, queueId, 16);
RIP_FFI_PIN(RipPrinterCreateDraft, channelMapping, 24);
RIP_FFI_PIN(RipPrinterCreateDraft, channelMappingCount, 32);
RIP_FFI_PIN(RipPrinterCreateDraft, defaultQualityId, 40);
RIP_FFI_PIN(RipPrinterCreateDraft, tcpHost, 48);
RIP_FFI_PIN(RipPrinterCreateDraft, tcpPort, 56);

RIP_FFI_SIZE(RipPresetItem, 56);
RIP_FFI_PIN(RipPresetItem, ref, 0);
RIP_FFI_PIN(RipPresetItem, name, 8);
RIP_FFI_PIN(RipPresetItem, detail, 16);
RIP_FFI_PIN(RipPresetItem, sourceRef, 24);
RIP_FFI_PIN(RipPresetItem, ownerRef, 32);
RIP_FFI_PIN(RipPresetItem, origin, 40);
RIP_FFI_PIN(RipPresetItem, compatible, 44);
RIP_FFI_PIN(RipPresetItem, reason, 48);

// Three pointers (24), ten doubles (80), one pointer (8) and one flag padded to 8 make 120.
RIP_FFI_SIZE(RipInkCalibrationDraft, 120);
RIP_FFI_PIN(RipInkCalibrationDraft, driverId, 0);
RIP_FFI_PIN(RipInkCalibrationDraft, resolution, 8);
RIP_FFI_PIN(RipInkCalibrationDraft, iccPath, 16);
RIP_FFI_PIN(RipInkCalibrationDraft, colorDensity, 24);
RIP_FFI_PIN(RipInkCalibrationDraft, whiteDensity, 32);
RIP_FFI_PIN(RipInkCalibrationDraft, cyanDensity, 40);
RIP_FFI_PIN(RipInkCalibrationDraft, magentaDensity, 48);
RIP_FFI_PIN(RipInkCalibrationDraft, yellowDensity, 56);
RIP_FFI_PIN(RipInkCalibrationDraft, blackDensity, 64);
RIP_FFI_PIN(RipInkCalibrationDraft, brightness, 72);
RIP_FFI_PIN(RipInkCalibrationDraft, contrast, 80);
RIP_FFI_PIN(RipInkCalibrationDraft, saturation, 88);
RIP_FFI_PIN(RipInkCalibrationDraft, gamma, 96);
RIP_FFI_PIN(RipInkCalibrationDraft, renderingIntent, 104);
RIP_FFI_PIN(RipInkCalibrationDraft, blackPointCompensation, 112);

RIP_FFI_SIZE(RipPresetEditorDraft, 352);
RIP_FFI_PIN(RipPresetEditorDraft, kind, 0);
// kind takes only 4 bytes, but ref needs an 8-byte boundary, hence 8 and not 4.
RIP_FFI_PIN(RipPresetEditorDraft, ref, 8);
RIP_FFI_PIN(RipPresetEditorDraft, name, 16);
RIP_FFI_PIN(RipPresetEditorDraft, sourceRef, 24);
RIP_FFI_PIN(RipPresetEditorDraft, ownerRef, 32);
RIP_FFI_PIN(RipPresetEditorDraft, origin, 40);
RIP_FFI_PIN(RipPresetEditorDraft, driverId, 48);
RIP_FFI_PIN(RipPresetEditorDraft, driverText, 56);
RIP_FFI_PIN(RipPresetEditorDraft, supportedResolutions, 64);
RIP_FFI_PIN(RipPresetEditorDraft, supportedResolutionCount, 72);
RIP_FFI_PIN(RipPresetEditorDraft, defaultPageWidthMm, 80);
RIP_FFI_PIN(RipPresetEditorDraft, defaultPageHeightMm, 88);
RIP_FFI_PIN(RipPresetEditorDraft, maxPageWidthMm, 96);
RIP_FFI_PIN(RipPresetEditorDraft, channelMapping, 104);
RIP_FFI_PIN(RipPresetEditorDraft, channelCount, 112);
RIP_FFI_PIN(RipPresetEditorDraft, editableChannels, 120);
RIP_FFI_PIN(RipPresetEditorDraft, editableChannelCount, 128);
RIP_FFI_PIN(RipPresetEditorDraft, defaultQualityId, 136);
RIP_FFI_PIN(RipPresetEditorDraft, qualityIds, 144);
RIP_FFI_PIN(RipPresetEditorDraft, qualityNames, 152);
RIP_FFI_PIN(RipPresetEditorDraft, qualityCount, 160);
RIP_FFI_PIN(RipPresetEditorDraft, brand, 168);
RIP_FFI_PIN(RipPresetEditorDraft, inkType, 176);
RIP_FFI_PIN(RipPresetEditorDraft, calibrations, 184);
RIP_FFI_PIN(RipPresetEditorDraft, calibrationCount, 192);
RIP_FFI_PIN(RipPresetEditorDraft, resolution, 200);
RIP_FFI_PIN(RipPresetEditorDraft, dither, 208);
RIP_FFI_PIN(RipPresetEditorDraft, weave, 216);
RIP_FFI_PIN(RipPresetEditorDraft, feather, 224);
RIP_FFI_PIN(RipPresetEditorDraft, bidirectionalPrinting, 232);
RIP_FFI_PIN(RipPresetEditorDraft, inputSlot, 240);
RIP_FFI_PIN(RipPresetEditorDraft, mediaType, 248);
RIP_FFI_PIN(RipPresetEditorDraft, extraOption, 256);
RIP_FFI_PIN(RipPresetEditorDraft, whiteMode, 264);
RIP_FFI_PIN(RipPresetEditorDraft, mirrorHorizontal, 272);
RIP_FFI_PIN(RipPresetEditorDraft, removeWhiteBackground, 273);
// The flags at 272 and 273 leave 2 bytes of padding, since an int32_t starts on a multiple of 4;
// it then ends exactly where the double at 280 begins.
RIP_FFI_PIN(RipPresetEditorDraft, whiteBackgroundThreshold, 276);
RIP_FFI_PIN(RipPresetEditorDraft, whiteChokeMM, 280);
RIP_FFI_PIN(RipPresetEditorDraft, autoHeadCleanWhiteAreaMM2, 288);
RIP_FFI_PIN(RipPresetEditorDraft, layerOrder, 296);
RIP_FFI_PIN(RipPresetEditorDraft, allowAutoMirrorByLayerOrder, 304);
RIP_FFI_PIN(RipPresetEditorDraft, layerOrders, 312);
RIP_FFI_PIN(RipPresetEditorDraft, layerOrderCount, 320);
RIP_FFI_PIN(RipPresetEditorDraft, preferredResolution, 328);
RIP_FFI_PIN(RipPresetEditorDraft, tcpHost, 336);
RIP_FFI_PIN(RipPresetEditorDraft, tcpPort, 344);

RIP_FFI_SIZE(RipWorkspaceLocalState, 48);
RIP_FFI_PIN(RipWorkspaceLocalState, printerRef, 0);
RIP_FFI_PIN(RipWorkspaceLocalState, inkRef, 8);
RIP_FFI_PIN(RipWorkspaceLocalState, qualityRef, 16);
RIP_FFI_PIN(RipWorkspaceLocalState, queueName, 24);
RIP_FFI_PIN(RipWorkspaceLocalState, outputTarget, 32);
RIP_FFI_PIN(RipWorkspaceLocalState, queueBound, 36);
RIP_FFI_PIN(RipWorkspaceLocalState, localSettingsSaved, 37);
RIP_FFI_PIN(RipWorkspaceLocalState, dockWidth, 40);

RIP_FFI_SIZE(RipPrintEngineOptions, 64);
RIP_FFI_PIN(RipPrintEngineOptions, inputSlots, 0);
RIP_FFI_PIN(RipPrintEngineOptions, inputSlotCount, 8);
RIP_FFI_PIN(RipPrintEngineOptions, dithers, 16);
RIP_FFI_PIN(RipPrintEngineOptions, ditherCount, 24);
RIP_FFI_PIN(RipPrintEngineOptions, weaves, 32);
RIP_FFI_PIN(RipPrintEngineOptions, weaveCount, 40);
RIP_FFI_PIN(RipPrintEngineOptions, directions, 48);
RIP_FFI_PIN(RipPrintEngineOptions, directionCount, 56);
// Uses the space behind the 4-byte directionCount, so the structure stays at 64 bytes.
RIP_FFI_PIN(RipPrintEngineOptions, featherSupported, 60);

RIP_FFI_SIZE(RipRecentProjectItem, 40);
RIP_FFI_PIN(RipRecentProjectItem, path, 0);
RIP_FFI_PIN(RipRecentProjectItem, name, 8);
RIP_FFI_PIN(RipRecentProjectItem, lastOpenedAt, 16);
RIP_FFI_PIN(RipRecentProjectItem, thumbnailPath, 24);
RIP_FFI_PIN(RipRecentProjectItem, available, 32);

// Guards the end of the generated structure: a line appended to the list may leave the earlier
// offsets right and still change this total.
RIP_FFI_SIZE(RipPrintSettings, 480);
// Second pass over the list, this time using its offset column. A line inserted in the middle
// moves the fields behind it unless padding absorbs it, and their offsets must then be corrected
// in the list.
#define RIP_PRINT_SETTING(slot, name, offset, app, init, bounds, proof) \
    RIP_FFI_PIN(RipPrintSettings, name, offset);
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING

RIP_FFI_SIZE(RipJobInfo, 96);
RIP_FFI_PIN(RipJobInfo, name, 0);
RIP_FFI_PIN(RipJobInfo, engineText8, 8);
RIP_FFI_PIN(RipJobInfo, subtitle, 16);
RIP_FFI_PIN(RipJobInfo, engineText24, 24);
RIP_FFI_PIN(RipJobInfo, engineText32, 32);
RIP_FFI_PIN(RipJobInfo, engineText40, 40);
RIP_FFI_PIN(RipJobInfo, engineText48, 48);
RIP_FFI_PIN(RipJobInfo, thumbnailPath, 56);
RIP_FFI_PIN(RipJobInfo, active, 64);
RIP_FFI_PIN(RipJobInfo, cacheKeyFirst, 72);
RIP_FFI_PIN(RipJobInfo, cacheKeySecond, 80);
RIP_FFI_PIN(RipJobInfo, cacheKeyNumber, 88);
// Lies right behind the 4-byte cacheKeyNumber; 3 bytes of padding then bring the size to 96.
RIP_FFI_PIN(RipJobInfo, sourceIccMissing, 92);

RIP_FFI_SIZE(RipDropSizeFineScanRequest, 32);
RIP_FFI_PIN(RipDropSizeFineScanRequest, outputPath, 0);
RIP_FFI_PIN(RipDropSizeFineScanRequest, channel, 8);
RIP_FFI_PIN(RipDropSizeFineScanRequest, compareMode, 16);
RIP_FFI_PIN(RipDropSizeFineScanRequest, density, 24);

RIP_FFI_SIZE(RipDropSizeFineScanOptions, 56);
RIP_FFI_PIN(RipDropSizeFineScanOptions, channels, 0);
RIP_FFI_PIN(RipDropSizeFineScanOptions, channelCount, 8);
RIP_FFI_PIN(RipDropSizeFineScanOptions, dropSize1, 16);
RIP_FFI_PIN(RipDropSizeFineScanOptions, dropSize2, 24);
RIP_FFI_PIN(RipDropSizeFineScanOptions, dropSize3, 32);
RIP_FFI_PIN(RipDropSizeFineScanOptions, dropModeCode, 40);
RIP_FFI_PIN(RipDropSizeFineScanOptions, available, 44);
RIP_FFI_PIN(RipDropSizeFineScanOptions, counterpartSelectable, 45);
// The flags at 44 and 45 are followed by 2 bytes of padding. This number ends at 52, and 4 more
// bytes round the size up to 56.
RIP_FFI_PIN(RipDropSizeFineScanOptions, counterpartMask, 48);

#undef RIP_FFI_PIN
#undef RIP_FFI_SIZE
