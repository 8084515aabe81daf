// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Presets of one kind, their editor drafts (read and saved), selection and deletion.
#include <cstdint>
#include <cstdlib>

#include "abi/rip_ffi_types.h"
#include "abi/rip_preset_draft_fields.h"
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
    // Only null is refused. An empty text is valid and is returned as an empty string.
    if (text == nullptr) {
        throw core::FormatException(
            QStringLiteral("Preset row %1 has no %2.").arg(row).arg(QLatin1String(field)));
    }
    // Decoded strictly, unlike the draft texts below, which go through `toAppStringSafe()`.
    return core::decodeUtf8Strict(text);
}

// A draft array of `count` entries, read with `read(entry)`; 0 or fewer entries read as empty,
// and entries without an array are malformed.
template <typename Entry, typename Read>
auto readDraftArray(const Entry* entries, std::int32_t count, const char* what, Read&& read)
    -> QList<std::invoke_result_t<Read&, const Entry&>> {
    QList<std::invoke_result_t<Read&, const Entry&>> list;
    // The count is tested before the pointer: 0 or -1 with a null array gives an empty list, while
    // 3 with a null array is an error.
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

// Here an entry is itself a pointer to text, so the array and each text in it are separate blocks
// of engine memory; the list holds decoded strings.
QStringList readDraftTexts(char* const* texts, std::int32_t count, const char* what) {
    return readDraftArray(texts, count, what,
                          [](const char* text) { return toAppStringSafe(text); });
}

// A draft slot into the record (texts decoded, flags read leniently) and back (texts as copies
// the allocations own).
QString fromNative(char* text) {
    return toAppStringSafe(text);
}
// Taken by reference, so the byte reaches `readFlag()` without being loaded as a bool here. In
// C++, loading a bool whose byte is neither 0 nor 1 is undefined.
bool fromNative(const bool& flag) {
    return readFlag(flag);
}
// The number overloads change nothing. They exist so that the field macros can write the same call
// for every slot and let the slot's type choose.
std::int32_t fromNative(std::int32_t value) {
    return value;
}
double fromNative(double value) {
    return value;
}
// Makes one assignment per listed field and ignores the other three arguments. It needs locals
// called `in` and `out` where it is expanded, and the field must have the same name in both
// structs.
#define VESK_FROM_NATIVE(kind, name, engine, bounds) out.name = fromNative(in.name);

// Handles numbers and flags. A QString matches this template as well as the overload below, and
// C++ then prefers the overload that is not a template.
template <typename T>
T toNative(T value, NativeAllocations&) {
    return value;
}
// The returned pointer belongs to `texts`, so it is valid only as long as those allocations are.
char* toNative(const QString& text, NativeAllocations& texts) {
    return texts.text(text);
}
// Besides `in` and `out`, this one needs a local called `texts`.
#define VESK_TO_NATIVE(kind, name, engine, bounds) out.name = toNative(in.name, texts);

// The field list is the same one the way back uses, so a field added to it travels in both
// directions.
records::NativeInkCalibrationDraft calibrationFromNative(const RipInkCalibrationDraft& in) {
    records::NativeInkCalibrationDraft out;
    RIP_INK_CALIBRATION_VALUES(VESK_FROM_NATIVE)
    return out;
}

// Copies texts and arrays into the record, so nothing in it points into the block and the caller
// can release the block afterwards. It may throw on a malformed array, and leaves the release to
// the caller in that case too.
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
    draft.channelMapping =
        readDraftTexts(block.channelMapping, block.channelCount, "channel mapping");
    draft.editableChannels =
        readDraftArray(block.editableChannels, block.editableChannelCount, "editable channels",
                       [](std::int32_t channel) { return int(channel); });
    // Ids and names share one count, so both lists have the same length and an id can be paired
    // with its name by position.
    draft.qualityIds = readDraftTexts(block.qualityIds, block.qualityCount, "quality ids");
    draft.qualityNames = readDraftTexts(block.qualityNames, block.qualityCount, "quality names");
    draft.calibrations = readDraftArray(block.calibrations, block.calibrationCount, "calibrations",
                                        calibrationFromNative);
    draft.layerOrders = readDraftTexts(block.layerOrders, block.layerOrderCount, "layer orders");
    // These aliases give the block and the record the names that the field macros expect.
    const RipPresetEditorDraft& in = block;
    records::NativePresetEditorDraft& out = draft;
    RIP_PRINTER_DRAFT_VALUES(VESK_FROM_NATIVE)
    RIP_INK_DRAFT_VALUES(VESK_FROM_NATIVE)
    RIP_QUALITY_DRAFT_VALUES(VESK_FROM_NATIVE)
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
    block.channelMapping = texts.texts(draft.channelMapping);
    // The count follows the pointer rather than the list, so the engine is not told of entries
    // when there is no array.
    block.channelCount = block.channelMapping ? std::int32_t(draft.channelMapping.size()) : 0;
    // An empty list leaves both the pointer and the count as they were in the block.
    if (!draft.calibrations.isEmpty()) {
        const auto count = static_cast<std::size_t>(draft.calibrations.size());
        // The rows and the texts inside them belong to the same allocations, so they all live
        // equally long.
        RipInkCalibrationDraft* rows = texts.array<RipInkCalibrationDraft>(count);
        for (std::size_t i = 0; i < count; ++i) {
            const records::NativeInkCalibrationDraft& in = draft.calibrations[qsizetype(i)];
            RipInkCalibrationDraft& out = rows[i];
            RIP_INK_CALIBRATION_VALUES(VESK_TO_NATIVE)
        }
        block.calibrations = rows;
        block.calibrationCount = std::int32_t(count);
    }
    // The same two names as in the reading direction, but with the roles swapped: the record is
    // now the source.
    const records::NativePresetEditorDraft& in = draft;
    RipPresetEditorDraft& out = block;
    RIP_PRINTER_DRAFT_VALUES(VESK_TO_NATIVE)
    RIP_INK_DRAFT_VALUES(VESK_TO_NATIVE)
    RIP_QUALITY_DRAFT_VALUES(VESK_TO_NATIVE)
}

// A copy of an optional owner reference: an absent one travels as NULL, never as "".
class OwnerCopy {
public:
    // An owner that is present but empty becomes an allocated "", so the engine can tell it from
    // an absent one.
    explicit OwnerCopy(const std::optional<QString>& owner)
        : _text(owner ? newNativeUtf8(*owner) : nullptr) {}
    // Copying is disabled because two objects holding the same pointer would both free it.
    OwnerCopy(const OwnerCopy&) = delete;
    OwnerCopy& operator=(const OwnerCopy&) = delete;
    // Freeing null does nothing, so an absent owner needs no test.
    ~OwnerCopy() { std::free(_text); }

    // Only lends the pointer; it is dead once this object goes out of scope.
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
    // This call reports success as 0, unlike the draft, selection and deletion calls below, which
    // return true for success.
    if (ffi.controllerGetPresets(controller, kind, owner.get(), rowsCell.get(), countCell.get(),
                                 error.get()) != 0) {
        throw statusError(error.take(), QStringLiteral("native get presets failed"));
    }
    // The engine needs the row count to free the array, so the release takes both.
    const auto release = [&ffi](RipPresetItem* rows, int n) { ffi.freePresetItems(rows, n); };
    return copyRows(*rowsCell, *countCell, "preset list", release,
                    [](const RipPresetItem& row, int i) {
                        // The values are matched by position, so their order must follow the
                        // record's fields. The index goes into the error text, which then names
                        // the row that lacks a value.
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

// The engine fills a block that still belongs to it. The record is copied out first and the block
// is handed back afterwards, even if the copy throws.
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
    // The draft is returned by value and holds its own strings, so freeing the block does not
    // affect it.
    return readThenRelease([&] { return draftFromNative(*block); },
                           [&] { ffi.freePresetEditorDraft(block.get()); });
}

// Builds a temporary native block, lets the engine store it and returns the reference the engine
// wrote. `saveAs` is passed straight through.
QString RipFfiWrapper::savePresetEditorDraft(const records::NativePresetEditorDraft& draft,
                                             bool saveAs) {
    RipController* controller = _ensureController();
    RipFfi& ffi = *_ffi;
    // Owns every text and array the block points to, so it has to live until the engine call has
    // returned.
    NativeAllocations texts;
    NativeBlock<RipPresetEditorDraft> block;
    draftToNative(draft, *block, texts);
    NativeTextSlot savedRef(ffi);
    NativeTextSlot error(ffi);
    if (!ffi.controllerSavePresetEditorDraft(controller, block.get(), saveAs, savedRef.get(),
                                             error.get())) {
        throw refusalError(error.peek(), QStringLiteral("Preset draft save failed."));
    }
    // Reached only after a successful save; a refusal has already thrown with the engine's reason
    // or the fallback text.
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
    // Unlike selection, deletion has an error slot, so the engine's own reason can reach the
    // caller.
    NativeTextSlot error(*_ffi);
    if (!_ffi->controllerDeleteUserPreset(controller, kind, preset.get(), error.get())) {
        throw refusalError(error.peek(), QStringLiteral("Preset delete failed."));
    }
}

}  // namespace vesk::ffi
