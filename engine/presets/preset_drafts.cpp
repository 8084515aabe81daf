// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "presets/preset_drafts.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "presets/preset_store.h"
#include "project/utf8_text.h"
#include "settings/driver_catalog.h"
#include "text/engine_text.h"

namespace vesk::engine {

namespace {

// More entries than any catalogue list can cross the interface.
constexpr int32_t kMaxEntries = DriverCatalog::kMaxListLength;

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

void writeIdentity(PresetKind kind, const PresetRef& ref, const std::string& name,
                   const std::string& sourceRef, RipPresetEditorDraft& draft) {
    draft.kind = static_cast<int32_t>(kind);
    draft.ref = copyText(ref.text());
    draft.name = copyText(name);
    draft.sourceRef = copyText(sourceRef);
    draft.origin = static_cast<int32_t>(ref.origin);
}

std::string text(const char* value) {
    std::string read = readText(value);
    if (!isValidUtf8(read)) {
        throw PresetError("The preset draft holds a text that is not UTF-8.");
    }
    return read;
}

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

}  // namespace

void writePrinterDraft(const PrinterPreset& printer, const DriverProfile& driver,
                       RipPresetEditorDraft& draft) {
    writeIdentity(PresetKind::printer, printer.ref, printer.name, printer.sourceRef, draft);
    draft.driverId = copyText(printer.driverId);
    draft.driverText = copyText(driver.name);
    draft.supportedResolutions = copyTexts(resolutionIds(driver), draft.supportedResolutionCount);
    draft.defaultPageWidthMm = printer.defaultPageWidthMM;
    draft.defaultPageHeightMm = printer.defaultPageHeightMM;
    draft.maxPageWidthMm = printer.maxPageWidthMM;
    draft.channelMapping = copyTexts(printer.channelMapping, draft.channelCount);
    // Every channel not listed is locked: the list is explicit even when all may change.
    draft.editableChannels = allocate<int32_t>(driver.editableChannels.size());
    if (draft.editableChannels != nullptr) {
        std::memcpy(draft.editableChannels, driver.editableChannels.data(),
                    driver.editableChannels.size() * sizeof(int32_t));
        draft.editableChannelCount = static_cast<int32_t>(driver.editableChannels.size());
    }
    draft.defaultQualityId = copyText(printer.defaultQualityId);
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
    draft.inputSlot = copyText(printer.inputSlot);
    draft.printerTextA = copyText(printer.mediaType);
    draft.printerTextB = copyText(printer.extraOption);
    draft.whiteMode = copyText(printer.whiteMode);
    draft.mirrorHorizontal = printer.mirrorHorizontal;
    draft.removeWhiteBackground = printer.removeWhiteBackground;
    draft.whiteBackgroundThreshold = printer.whiteBackgroundThreshold;
    draft.autoHeadCleanWhiteAreaMM2 = printer.autoHeadCleanWhiteAreaMM2;
    draft.layerOrder = copyText(printer.layerOrder);
    draft.allowAutoMirrorByLayerOrder = printer.allowAutoMirrorByLayerOrder;
    draft.layerOrders = copyTexts(optionValues(driver.layerOrders), draft.layerOrderCount);
    draft.preferredResolution = copyText(printer.preferredResolution);
    draft.tcpHost = copyText(printer.tcpHost);
    draft.tcpPort = printer.tcpPort;
}

void writeInkDraft(const InkPreset& ink, RipPresetEditorDraft& draft) {
    writeIdentity(PresetKind::ink, ink.ref, ink.name, ink.sourceRef, draft);
    draft.brand = copyText(ink.brand);
    draft.inkText = copyText(ink.inkType);
    draft.whiteChokeMM = ink.whiteChokeMM;
    draft.calibrations = allocate<RipInkCalibrationDraft>(ink.calibrations.size());
    if (draft.calibrations == nullptr) {
        return;
    }
    draft.calibrationCount = static_cast<int32_t>(ink.calibrations.size());
    for (size_t i = 0; i < ink.calibrations.size(); ++i) {
        const InkCalibration& row = ink.calibrations[i];
        RipInkCalibrationDraft& out = draft.calibrations[i];
        out.driverId = copyText(row.driverId);
        out.resolution = copyText(row.resolution);
        out.iccPath = copyText(row.iccPath);
#define VESK_COPY_NUMBER(name) out.name = row.name;
        VESK_CALIBRATION_NUMBERS(VESK_COPY_NUMBER)
#undef VESK_COPY_NUMBER
        out.renderingIntent = copyText(row.renderingIntent);
        out.blackPointCompensation = row.blackPointCompensation;
    }
}

void writeQualityDraft(const QualityPreset& quality, const DriverProfile& ownerDriver,
                       RipPresetEditorDraft& draft) {
    writeIdentity(PresetKind::quality, quality.ref, quality.name, quality.sourceRef, draft);
    draft.ownerRef = copyText(quality.ownerRef);
    draft.supportedResolutions =
        copyTexts(resolutionIds(ownerDriver), draft.supportedResolutionCount);
    draft.resolution = copyText(quality.resolution);
    draft.dither = copyText(quality.dither);
    draft.weave = copyText(quality.weave);
    draft.feather = quality.feather;
    draft.bidirectionalPrinting = quality.bidirectional;
}

PrinterPreset readPrinterDraft(const RipPresetEditorDraft& draft) {
    PrinterPreset printer;
    printer.name = text(draft.name);
    printer.driverId = text(draft.driverId);
    printer.defaultPageWidthMM = draft.defaultPageWidthMm;
    printer.defaultPageHeightMM = draft.defaultPageHeightMm;
    printer.maxPageWidthMM = draft.maxPageWidthMm;
    printer.channelMapping = texts(draft.channelMapping, draft.channelCount);
    printer.defaultQualityId = text(draft.defaultQualityId);
    printer.inputSlot = text(draft.inputSlot);
    printer.mediaType = text(draft.printerTextA);
    printer.extraOption = text(draft.printerTextB);
    printer.whiteMode = text(draft.whiteMode);
    printer.mirrorHorizontal = flag(draft.mirrorHorizontal);
    printer.removeWhiteBackground = flag(draft.removeWhiteBackground);
    printer.whiteBackgroundThreshold = draft.whiteBackgroundThreshold;
    printer.autoHeadCleanWhiteAreaMM2 = draft.autoHeadCleanWhiteAreaMM2;
    printer.layerOrder = text(draft.layerOrder);
    printer.allowAutoMirrorByLayerOrder = flag(draft.allowAutoMirrorByLayerOrder);
    printer.preferredResolution = text(draft.preferredResolution);
    printer.tcpHost = text(draft.tcpHost);
    printer.tcpPort = draft.tcpPort;
    return printer;
}

InkPreset readInkDraft(const RipPresetEditorDraft& draft) {
    InkPreset ink;
    ink.name = text(draft.name);
    ink.brand = text(draft.brand);
    ink.inkType = text(draft.inkText);
    ink.whiteChokeMM = draft.whiteChokeMM;
    checkCount(draft.calibrations, draft.calibrationCount);
    for (int32_t i = 0; i < draft.calibrationCount; ++i) {
        const RipInkCalibrationDraft& in = draft.calibrations[i];
        InkCalibration row;
        row.driverId = text(in.driverId);
        row.resolution = text(in.resolution);
        row.iccPath = text(in.iccPath);
#define VESK_COPY_NUMBER(name) row.name = in.name;
        VESK_CALIBRATION_NUMBERS(VESK_COPY_NUMBER)
#undef VESK_COPY_NUMBER
        row.renderingIntent = text(in.renderingIntent);
        row.blackPointCompensation = flag(in.blackPointCompensation);
        ink.calibrations.push_back(std::move(row));
    }
    return ink;
}

QualityPreset readQualityDraft(const RipPresetEditorDraft& draft) {
    QualityPreset quality;
    quality.name = text(draft.name);
    quality.ownerRef = text(draft.ownerRef);
    quality.resolution = text(draft.resolution);
    quality.dither = text(draft.dither);
    quality.weave = text(draft.weave);
    quality.feather = draft.feather;
    quality.bidirectional = flag(draft.bidirectionalPrinting);
    return quality;
}

}  // namespace vesk::engine
