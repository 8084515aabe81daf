// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "records/preset_editor_draft.h"

#include "abi/rip_setting_choices.h"

namespace vesk::records {

namespace {

// Makes changed copies of the editor drafts and reads the kind and reference out of whichever
// draft a variant holds. Each copyWith() copies the whole draft, then overwrites the fields whose
// optional is set; an empty optional means keep, so clearing a text takes a set but empty string.
// The order of the replacements does not matter, as each touches its own fields. A new editable
// field needs both a member in Changes and a replacement here, or its change is silently dropped.
template <typename T>
void replace(T& field, const std::optional<T>& change) {
    if (change) {
        field = *change;
    }
}

template <typename Draft>
void replaceIdentity(Draft& draft, const std::optional<DraftIdentity>& identity) {
    if (identity) {
        if (identity->ref) {
            draft.ref = *identity->ref;
        }
        // Assigned even when empty, which is how a copy drops its source. Without an identity
        // pair, both references stay as they were.
        draft.sourceRef = identity->sourceRef;
    }
}

}  // namespace

const QStringList& channelInkChoices() {
    // Built once on the first call, so the returned reference stays valid for later callers.
    static const QStringList choices = {"C", "M", "Y", "K", "W", "Off"};
    return choices;
}

InkCalibrationDraft InkCalibrationDraft::copyWith(const Changes& changes) const {
    InkCalibrationDraft copy = *this;
// Expands to one replacement per entry of the settings list, so a new entry is covered without an
// edit here. The bounds argument is ignored: values are copied without a range check.
#define VESK_REPLACE(kind, name, engine, bounds) replace(copy.name, changes.name);
    RIP_INK_CALIBRATION_SETTINGS(VESK_REPLACE)
#undef VESK_REPLACE
    return copy;
}

bool PrinterPresetEditorDraft::effectiveMirrorHorizontal() const {
    // The automatic mirror ignores mirrorHorizontal but does not overwrite it, so the user's own
    // choice applies again once the automatic is switched off.
    return allowAutoMirrorByLayerOrder ? layerOrder == rip_choice::kWhiteOverColor
                                       : mirrorHorizontal;
}

PrinterPresetEditorDraft PrinterPresetEditorDraft::copyWith(const Changes& changes) const {
    PrinterPresetEditorDraft copy = *this;
    replace(copy.name, changes.name);
    replaceIdentity(copy, changes.identity);
    replace(copy.defaultPageWidthMm, changes.defaultPageWidthMm);
    replace(copy.defaultPageHeightMm, changes.defaultPageHeightMm);
    replace(copy.maxPageWidthMm, changes.maxPageWidthMm);
    // Replaces the whole list without consulting lockedChannels, so a caller must pass the locked
    // positions unchanged.
    replace(copy.channelMapping, changes.channelMapping);
    replace(copy.defaultQualityId, changes.defaultQualityId);
    replace(copy.inputSlot, changes.inputSlot);
    replace(copy.whiteMode, changes.whiteMode);
    replace(copy.mirrorHorizontal, changes.mirrorHorizontal);
    replace(copy.removeWhiteBackground, changes.removeWhiteBackground);
    replace(copy.whiteBackgroundThreshold, changes.whiteBackgroundThreshold);
    replace(copy.autoHeadCleanWhiteAreaMM2, changes.autoHeadCleanWhiteAreaMM2);
    replace(copy.layerOrder, changes.layerOrder);
    replace(copy.allowAutoMirrorByLayerOrder, changes.allowAutoMirrorByLayerOrder);
    replace(copy.tcpHost, changes.tcpHost);
    replace(copy.tcpPort, changes.tcpPort);
    return copy;
}

InkPresetEditorDraft InkPresetEditorDraft::copyWith(const Changes& changes) const {
    InkPresetEditorDraft copy = *this;
    replace(copy.brand, changes.brand);
    // Also replaced as a whole: to change one row, pass the full list with that row rebuilt by its
    // own copyWith().
    replace(copy.calibrations, changes.calibrations);
    replaceIdentity(copy, changes.identity);
    replace(copy.name, changes.name);
    replace(copy.whiteChokeMM, changes.whiteChokeMM);
    return copy;
}

QualityPresetEditorDraft QualityPresetEditorDraft::copyWith(const Changes& changes) const {
    QualityPresetEditorDraft copy = *this;
    replace(copy.bidirectionalPrinting, changes.bidirectionalPrinting);
    replace(copy.dither, changes.dither);
    replace(copy.feather, changes.feather);
    replaceIdentity(copy, changes.identity);
    replace(copy.name, changes.name);
    replace(copy.resolution, changes.resolution);
    replace(copy.weave, changes.weave);
    return copy;
}

PresetKind draftKind(const PresetEditorDraft& draft) {
    // The numbers follow the order of alternatives in PresetEditorDraft; reordering or extending
    // the variant means changing these cases, since anything past 1 is taken as a quality.
    switch (draft.index()) {
        case 0:
            return PresetKind::printer;
        case 1:
            return PresetKind::ink;
        default:
            return PresetKind::quality;
    }
}

const PresetRef& draftRef(const PresetEditorDraft& draft) {
    // The explicit return type matters: a deduced one would copy the reference object and leave
    // the caller with a dangling reference. The result lives only as long as the draft.
    return std::visit([](const auto& typed) -> const PresetRef& { return typed.ref; }, draft);
}

}  // namespace vesk::records
