// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "presets/preset_drafts.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "abi/rip_preset_draft_fields.h"
#include "presets/preset_errors.h"
#include "settings/driver_catalog.h"
#include "text/engine_text.h"

namespace vesk::engine {

namespace {

// More entries than any catalogue list can cross the interface.
constexpr int32_t kMaxEntries = DriverCatalog::kMaxListLength;

// Zeroed memory, so each pointer inside an allocated struct is null until its field is written. A
// count of 0 gives null instead of calling calloc, which may return a non-null pointer for it;
// callers can therefore treat null as nothing to fill, whether the list was empty or memory ran
// out.
template <typename T>
T* allocate(size_t count) {
    return count == 0 ? nullptr : static_cast<T*>(std::calloc(count, sizeof(T)));
}

std::vector<std::string> optionValues(const std::vector<CatalogOption>& options) {
    std::vector<std::string> values;
    values.reserve(options.size());
    for (const CatalogOption& option : options) {
        values.push_back(option.value);
    }
    return values;
}

std::vector<std::string> resolutionIds(const DriverProfile& driver) {
    std::vector<std::string> ids;
    for (const DriverResolution& resolution : driver.resolutions) {
        ids.push_back(resolution.id);
    }
    return ids;
}

// The part common to the three kinds. Kind and origin cross as their interface numbers, so a user
// ink is kind 1 with origin 1.
void writeIdentity(PresetKind kind, const PresetRef& ref, const std::string& name,
                   const std::string& sourceRef, RipPresetEditorDraft& draft) {
    draft.kind = static_cast<int32_t>(kind);
    draft.ref = copyText(ref.text());
    draft.name = copyText(name);
    draft.sourceRef = copyText(sourceRef);
    draft.origin = static_cast<int32_t>(ref.origin);
}

// Every text read from a draft passes through here, single fields and array entries alike, so no
// preset is built from bytes that are not UTF-8.
std::string text(const char* value) {
    std::string read = readText(value);
    if (!isValidUtf8(read)) {
        throw PresetError("The preset draft holds a text that is not UTF-8.");
    }
    return read;
}

// A null array is accepted only with a count of 0. The range is checked before anything is
// reserved or indexed: a negative count cast to size_t would ask for an enormous reservation.
void checkCount(const void* array, int32_t count) {
    if (count < 0 || count > kMaxEntries || (count > 0 && array == nullptr)) {
        throw PresetError("The preset draft holds an array that does not match its count.");
    }
}

std::vector<std::string> texts(char* const* array, int32_t count) {
    checkCount(array, count);
    std::vector<std::string> values;
    values.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        values.push_back(text(array[i]));
    }
    return values;
}

// The application promises 1 or 0; any other byte still reads as set.
bool flag(const bool& value) {
    unsigned char byte = 0;
    std::memcpy(&byte, &value, 1);
    return byte != 0;
}

// A value of a preset into its draft slot (texts as fresh allocations) and back (checked).
char* toDraft(const std::string& value) {
    // The non-template overload wins for strings, so a string field is never handed to the
    // template below.
    return copyText(value);
}
template <typename T>
T toDraft(T value) {
    return value;
}
// Expanded once per entry of a field list, with `in` and `out` taken from the scope around it: the
// preset and the draft here, the other way round in VESK_FROM_DRAFT. Both directions run over the
// same list, so a field added there is written and read alike.
#define VESK_TO_DRAFT(kind, name, engine, bounds) out.name = toDraft(in.engine);

std::string fromDraft(char* value) {
    return text(value);
}
// By reference, because flag() has to look at the stored byte; passing by value would already load
// it as a bool, which is undefined for a byte other than 0 or 1.
bool fromDraft(const bool& value) {
    return flag(value);
}
// Numbers are taken as they stand; no range is checked while reading.
int32_t fromDraft(int32_t value) {
    return value;
}
double fromDraft(double value) {
    return value;
}
#define VESK_FROM_DRAFT(kind, name, engine, bounds) out.engine = fromDraft(in.name);

}  // namespace

// The driver fills in what the editor offers: resolutions, editable channels, qualities and layer
// orders.
void writePrinterDraft(const PrinterPreset& printer, const DriverProfile& driver,
                       RipPresetEditorDraft& draft) {
    writeIdentity(PresetKind::printer, printer.ref, printer.name, printer.sourceRef, draft);
    draft.driverId = copyText(printer.driverId);
    draft.driverText = copyText(driver.name);
    draft.supportedResolutions = copyTexts(resolutionIds(driver), draft.supportedResolutionCount);
    {
        const PrinterPreset& in = printer;
        RipPresetEditorDraft& out = draft;
        RIP_PRINTER_DRAFT_VALUES(VESK_TO_DRAFT)
    }
    draft.channelMapping = copyTexts(printer.channelMapping, draft.channelCount);
    // Every channel not listed is locked: the list is explicit even when all may change.
    draft.editableChannels = allocate<int32_t>(driver.editableChannels.size());
    // The count is set only together with the array, so an empty list or a failed allocation never
    // leaves a count without entries. The byte copy needs the driver's list to hold int32_t
    // elements.
    if (draft.editableChannels != nullptr) {
        std::memcpy(draft.editableChannels, driver.editableChannels.data(),
                    driver.editableChannels.size() * sizeof(int32_t));
        draft.editableChannelCount = static_cast<int32_t>(driver.editableChannels.size());
    }
    // Two parallel arrays under one count: entry i of both describes the same quality, so they
    // must be filled in the same loop.
    std::vector<std::string> qualityIds;
    std::vector<std::string> qualityNames;
    for (const BuiltInQuality& quality : driver.qualities) {
        qualityIds.push_back(quality.id);
        qualityNames.push_back(quality.name);
    }
    int32_t names = 0;
    draft.qualityIds = copyTexts(qualityIds, draft.qualityCount);
    draft.qualityNames = copyTexts(qualityNames, names);
    if (names != draft.qualityCount) {
        draft.qualityCount = 0;  // out of memory: rip_free_preset_editor_draft frees both anyway
    }
    draft.layerOrders = copyTexts(optionValues(driver.layerOrders), draft.layerOrderCount);
}

void writeInkDraft(const InkPreset& ink, RipPresetEditorDraft& draft) {
    writeIdentity(PresetKind::ink, ink.ref, ink.name, ink.sourceRef, draft);
    {
        const InkPreset& in = ink;
        RipPresetEditorDraft& out = draft;
        RIP_INK_DRAFT_VALUES(VESK_TO_DRAFT)
    }
    draft.calibrations = allocate<RipInkCalibrationDraft>(ink.calibrations.size());
    // Null for an ink without calibrations as well as for a failed allocation; either way there
    // are no rows to write.
    if (draft.calibrations == nullptr) {
        return;
    }
    draft.calibrationCount = static_cast<int32_t>(ink.calibrations.size());
    for (size_t i = 0; i < ink.calibrations.size(); ++i) {
        const InkCalibration& in = ink.calibrations[i];
        RipInkCalibrationDraft& out = draft.calibrations[i];
        RIP_INK_CALIBRATION_VALUES(VESK_TO_DRAFT)
    }
}

void writeQualityDraft(const QualityPreset& quality, const DriverProfile& ownerDriver,
                       RipPresetEditorDraft& draft) {
    writeIdentity(PresetKind::quality, quality.ref, quality.name, quality.sourceRef, draft);
    draft.ownerRef = copyText(quality.ownerRef);
    draft.supportedResolutions =
        copyTexts(resolutionIds(ownerDriver), draft.supportedResolutionCount);
    const QualityPreset& in = quality;
    RipPresetEditorDraft& out = draft;
    RIP_QUALITY_DRAFT_VALUES(VESK_TO_DRAFT)
}

// Takes only what the editor may change, plus the driver id. The kind, origin and reference are
// left to the caller, and the lists of choices are not read back.
PrinterPreset readPrinterDraft(const RipPresetEditorDraft& draft) {
    PrinterPreset printer;
    printer.name = text(draft.name);
    printer.driverId = text(draft.driverId);
    printer.channelMapping = texts(draft.channelMapping, draft.channelCount);
    const RipPresetEditorDraft& in = draft;
    PrinterPreset& out = printer;
    RIP_PRINTER_DRAFT_VALUES(VESK_FROM_DRAFT)
    return printer;
}

InkPreset readInkDraft(const RipPresetEditorDraft& draft) {
    InkPreset ink;
    ink.name = text(draft.name);
    {
        const RipPresetEditorDraft& in = draft;
        InkPreset& out = ink;
        RIP_INK_DRAFT_VALUES(VESK_FROM_DRAFT)
    }
    // Must come before the loop, which indexes the array by this count.
    checkCount(draft.calibrations, draft.calibrationCount);
    for (int32_t i = 0; i < draft.calibrationCount; ++i) {
        const RipInkCalibrationDraft& in = draft.calibrations[i];
        // A fresh row each time, since the previous one was moved from.
        InkCalibration out;
        RIP_INK_CALIBRATION_VALUES(VESK_FROM_DRAFT)
        ink.calibrations.push_back(std::move(out));
    }
    return ink;
}

// The owner is kept as text here; whether it names a printer is not checked.
QualityPreset readQualityDraft(const RipPresetEditorDraft& draft) {
    QualityPreset quality;
    quality.name = text(draft.name);
    quality.ownerRef = text(draft.ownerRef);
    const RipPresetEditorDraft& in = draft;
    QualityPreset& out = quality;
    RIP_QUALITY_DRAFT_VALUES(VESK_FROM_DRAFT)
    return quality;
}

}  // namespace vesk::engine
