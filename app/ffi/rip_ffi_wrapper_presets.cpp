// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Presets of one kind, their editor drafts (read and saved), selection and deletion.
#include <cstdint>
#include <cstdlib>

#include "abi/rip_ffi_types.h"
#include "core/errors.h"
#include "core/utf8.h"
#include "ffi/native_allocations.h"
#include "ffi/native_memory.h"
#include "ffi/rip_ffi_bindings.h"
#include "ffi/rip_ffi_conventions.h"
#include "ffi/rip_ffi_wrapper.h"

namespace vesk::ffi {

namespace {

// A text every preset row carries; null is malformed engine data.
QString requiredText(const char* text, int row, const char* field) {
    if (text == nullptr) {
        throw core::FormatException(
            QStringLiteral("Preset row %1 has no %2.").arg(row).arg(QLatin1String(field)));
    }
    return core::decodeUtf8Strict(text);
}

// A draft array of `count` entries, read with `read(entry)`; 0 or fewer entries read as empty,
// and entries without an array are malformed.
template <typename Entry, typename Read>
auto readDraftArray(const Entry* entries, std::int32_t count, const char* what, Read&& read)
    -> QList<std::invoke_result_t<Read&, const Entry&>> {
    QList<std::invoke_result_t<Read&, const Entry&>> list;
    if (count < 1) {
        return list;
    }
    if (entries == nullptr) {
        throw core::FormatException(
            QStringLiteral("Preset draft %1: the engine reported %2 entries without an array.")
                .arg(QLatin1String(what))
                .arg(count));
    }
    list.reserve(count);
    for (std::int32_t i = 0; i < count; ++i) {
        list.append(read(entries[i]));
    }
    return list;
}

QStringList readDraftTexts(char* const* texts, std::int32_t count, const char* what) {
    return readDraftArray(texts, count, what,
                          [](const char* text) { return toAppStringSafe(text); });
}

records::NativeInkCalibrationDraft calibrationFromNative(const RipInkCalibrationDraft& row) {
    return records::NativeInkCalibrationDraft{
        toAppStringSafe(row.driverId),
        toAppStringSafe(row.resolution),
        toAppStringSafe(row.iccPath),
        row.colorDensity,
        row.whiteDensity,
        row.cyanDensity,
        row.magentaDensity,
        row.yellowDensity,
        row.blackDensity,
        row.brightness,
        row.contrast,
        row.saturation,
        row.gamma,
        toAppStringSafe(row.renderingIntent),
        readFlag(row.blackPointCompensation),
    };
}

records::NativePresetEditorDraft draftFromNative(const RipPresetEditorDraft& block) {
    records::NativePresetEditorDraft draft;
    draft.kind = block.kind;
    draft.ref = toAppStringSafe(block.ref);
    draft.name = toAppStringSafe(block.name);
    draft.sourceRef = toAppStringSafe(block.sourceRef);
    draft.ownerRef = toAppStringSafe(block.ownerRef);
    draft.origin = block.origin;
    draft.driverId = toAppStringSafe(block.driverId);
    draft.driverText = toAppStringSafe(block.driverText);
    draft.supportedResolutions = readDraftTexts(
        block.supportedResolutions, block.supportedResolutionCount, "supported resolutions");
    draft.defaultPageWidthMm = block.defaultPageWidthMm;
    draft.defaultPageHeightMm = block.defaultPageHeightMm;
    draft.maxPageWidthMm = block.maxPageWidthMm;
    draft.channelMapping =
        readDraftTexts(block.channelMapping, block.channelCount, "channel mapping");
    draft.editableChannels =
        readDraftArray(block.editableChannels, block.editableChannelCount, "editable channels",
                       [](std::int32_t channel) { return int(channel); });
    draft.defaultQualityId = toAppStringSafe(block.defaultQualityId);
    draft.qualityIds = readDraftTexts(block.qualityIds, block.qualityCount, "quality ids");
    draft.qualityNames = readDraftTexts(block.qualityNames, block.qualityCount, "quality names");
    draft.brand = toAppStringSafe(block.brand);
    draft.inkText = toAppStringSafe(block.inkText);
    draft.calibrations = readDraftArray(block.calibrations, block.calibrationCount, "calibrations",
                                        calibrationFromNative);
    draft.resolution = toAppStringSafe(block.resolution);
    draft.dither = toAppStringSafe(block.dither);
    draft.weave = toAppStringSafe(block.weave);
    draft.feather = block.feather;
    draft.bidirectionalPrinting = readFlag(block.bidirectionalPrinting);
    draft.inputSlot = toAppStringSafe(block.inputSlot);
    draft.printerTextA = toAppStringSafe(block.printerTextA);
    draft.printerTextB = toAppStringSafe(block.printerTextB);
    draft.whiteMode = toAppStringSafe(block.whiteMode);
    draft.mirrorHorizontal = readFlag(block.mirrorHorizontal);
    draft.removeWhiteBackground = readFlag(block.removeWhiteBackground);
    draft.whiteBackgroundThreshold = block.whiteBackgroundThreshold;
    draft.whiteChokeMM = block.whiteChokeMM;
    draft.autoHeadCleanWhiteAreaMM2 = block.autoHeadCleanWhiteAreaMM2;
    draft.layerOrder = toAppStringSafe(block.layerOrder);
    draft.allowAutoMirrorByLayerOrder = readFlag(block.allowAutoMirrorByLayerOrder);
    draft.layerOrders = readDraftTexts(block.layerOrders, block.layerOrderCount, "layer orders");
    draft.preferredResolution = toAppStringSafe(block.preferredResolution);
    draft.tcpHost = toAppStringSafe(block.tcpHost);
    draft.tcpPort = block.tcpPort;
    return draft;
}

// The slots the engine stores. What it only reports (the supported resolutions, the editable
// channels, the quality options and the layer orders) stays null with count 0.
void draftToNative(const records::NativePresetEditorDraft& draft, RipPresetEditorDraft& block,
                   NativeAllocations& texts) {
    block.kind = draft.kind;
    block.ref = texts.text(draft.ref);
    block.name = texts.text(draft.name);
    block.sourceRef = texts.text(draft.sourceRef);
    block.ownerRef = texts.text(draft.ownerRef);
    block.origin = draft.origin;
    block.driverId = texts.text(draft.driverId);
    block.driverText = texts.text(draft.driverText);
    block.defaultPageWidthMm = draft.defaultPageWidthMm;
    block.defaultPageHeightMm = draft.defaultPageHeightMm;
    block.maxPageWidthMm = draft.maxPageWidthMm;
    block.channelMapping = texts.texts(draft.channelMapping);
    block.channelCount = block.channelMapping ? std::int32_t(draft.channelMapping.size()) : 0;
    block.defaultQualityId = texts.text(draft.defaultQualityId);
    block.brand = texts.text(draft.brand);
    block.inkText = texts.text(draft.inkText);
    if (!draft.calibrations.isEmpty()) {
        const auto count = static_cast<std::size_t>(draft.calibrations.size());
        RipInkCalibrationDraft* rows = texts.array<RipInkCalibrationDraft>(count);
        for (std::size_t i = 0; i < count; ++i) {
            const records::NativeInkCalibrationDraft& from = draft.calibrations[qsizetype(i)];
            RipInkCalibrationDraft& row = rows[i];
            row.driverId = texts.text(from.driverId);
            row.resolution = texts.text(from.resolution);
            row.iccPath = texts.text(from.iccPath);
            row.colorDensity = from.colorDensity;
            row.whiteDensity = from.whiteDensity;
            row.cyanDensity = from.cyanDensity;
            row.magentaDensity = from.magentaDensity;
            row.yellowDensity = from.yellowDensity;
            row.blackDensity = from.blackDensity;
            row.brightness = from.brightness;
            row.contrast = from.contrast;
            row.saturation = from.saturation;
            row.gamma = from.gamma;
            row.renderingIntent = texts.text(from.renderingIntent);
            row.blackPointCompensation = from.blackPointCompensation;
        }
        block.calibrations = rows;
        block.calibrationCount = std::int32_t(count);
    }
    block.resolution = texts.text(draft.resolution);
    block.dither = texts.text(draft.dither);
    block.weave = texts.text(draft.weave);
    block.feather = draft.feather;
    block.bidirectionalPrinting = draft.bidirectionalPrinting;
    block.inputSlot = texts.text(draft.inputSlot);
    block.printerTextA = texts.text(draft.printerTextA);
    block.printerTextB = texts.text(draft.printerTextB);
    block.whiteMode = texts.text(draft.whiteMode);
    block.mirrorHorizontal = draft.mirrorHorizontal;
    block.removeWhiteBackground = draft.removeWhiteBackground;
    block.whiteBackgroundThreshold = draft.whiteBackgroundThreshold;
    block.whiteChokeMM = draft.whiteChokeMM;
    block.autoHeadCleanWhiteAreaMM2 = draft.autoHeadCleanWhiteAreaMM2;
    block.layerOrder = texts.text(draft.layerOrder);
    block.allowAutoMirrorByLayerOrder = draft.allowAutoMirrorByLayerOrder;
    block.preferredResolution = texts.text(draft.preferredResolution);
    block.tcpHost = texts.text(draft.tcpHost);
    block.tcpPort = draft.tcpPort;
}

// A copy of an optional owner reference: an absent one travels as NULL, never as "".
class OwnerCopy {
public:
    explicit OwnerCopy(const std::optional<QString>& owner)
        : _text(owner ? newNativeUtf8(*owner) : nullptr) {}
    OwnerCopy(const OwnerCopy&) = delete;
    OwnerCopy& operator=(const OwnerCopy&) = delete;
    ~OwnerCopy() { std::free(_text); }

    char* get() const noexcept { return _text; }

private:
    char* _text;
};

}  // namespace

QList<records::NativePresetRow> RipFfiWrapper::getTypedPresets(
    int kind, const std::optional<QString>& ownerRef) {
    RipController* controller = _ensureController();
    RipFfi& ffi = *_ffi;
    const OwnerCopy owner(ownerRef);
    const NativeBlock<RipPresetItem*> rowsCell;
    const NativeBlock<std::int32_t> countCell;
    NativeTextSlot error(ffi);
    if (ffi.controllerGetPresets(controller, kind, owner.get(), rowsCell.get(), countCell.get(),
                                 error.get()) != 0) {
        throw statusError(error.take(), QStringLiteral("native get presets failed"));
    }
    const auto release = [&ffi](RipPresetItem* rows, int n) { ffi.freePresetItems(rows, n); };
    return copyRows(*rowsCell, *countCell, "preset list", release,
                    [](const RipPresetItem& row, int i) {
                        return records::NativePresetRow{
                            requiredText(row.ref, i, "reference"),
                            requiredText(row.name, i, "name"),
                            requiredText(row.detail, i, "detail"),
                            requiredText(row.sourceRef, i, "source reference"),
                            requiredText(row.ownerRef, i, "owner reference"),
                            row.origin,
                            readFlag(row.compatible),
                            requiredText(row.reason, i, "reason"),
                        };
                    });
}

records::NativePresetEditorDraft RipFfiWrapper::getPresetEditorDraft(
    int kind, const QString& ref, const std::optional<QString>& ownerRef) {
    RipController* controller = _ensureController();
    RipFfi& ffi = *_ffi;
    const NativeUtf8 preset(ref);
    const OwnerCopy owner(ownerRef);
    NativeBlock<RipPresetEditorDraft> block;
    NativeTextSlot error(ffi);
    // A refused read left nothing in the block to release.
    if (!ffi.controllerGetPresetEditorDraft(controller, kind, preset.get(), owner.get(),
                                            block.get(), error.get())) {
        throw refusalError(error.peek(), QStringLiteral("Preset draft load failed."));
    }
    return readThenRelease([&] { return draftFromNative(*block); },
                           [&] { ffi.freePresetEditorDraft(block.get()); });
}

QString RipFfiWrapper::savePresetEditorDraft(const records::NativePresetEditorDraft& draft,
                                             bool saveAs) {
    RipController* controller = _ensureController();
    RipFfi& ffi = *_ffi;
    NativeAllocations texts;
    NativeBlock<RipPresetEditorDraft> block;
    draftToNative(draft, *block, texts);
    NativeTextSlot savedRef(ffi);
    NativeTextSlot error(ffi);
    if (!ffi.controllerSavePresetEditorDraft(controller, block.get(), saveAs, savedRef.get(),
                                             error.get())) {
        throw refusalError(error.peek(), QStringLiteral("Preset draft save failed."));
    }
    return savedRef.peek();
}

void RipFfiWrapper::selectTypedPreset(int kind, const QString& ref) {
    RipController* controller = _ensureController();
    const NativeUtf8 preset(ref);
    // The engine gives no reason for a refused selection.
    if (!_ffi->controllerSelectPreset(controller, kind, preset.get())) {
        throw core::RipNativeOperationException(QStringLiteral("Preset selection failed."));
    }
}

void RipFfiWrapper::deleteTypedPreset(int kind, const QString& ref) {
    RipController* controller = _ensureController();
    const NativeUtf8 preset(ref);
    NativeTextSlot error(*_ffi);
    if (!_ffi->controllerDeleteUserPreset(controller, kind, preset.get(), error.get())) {
        throw refusalError(error.peek(), QStringLiteral("Preset delete failed."));
    }
}

}  // namespace vesk::ffi
