// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Presets to and from the editor draft of the C interface. Written drafts hold engine
// allocations only, released with rip_free_preset_editor_draft; read drafts are only read.
#pragma once

#include "abi/rip_ffi_types.h"
#include "presets/preset_types.h"

namespace vesk::engine {

struct DriverProfile;

void writePrinterDraft(const PrinterPreset& printer, const DriverProfile& driver,
                       RipPresetEditorDraft& draft);
void writeInkDraft(const InkPreset& ink, RipPresetEditorDraft& draft);
// With the resolutions of the owner printer's driver.
void writeQualityDraft(const QualityPreset& quality, const DriverProfile& ownerDriver,
                       RipPresetEditorDraft& draft);

// The draft's values for its kind; its reference text is read by the caller. Throws PresetError
// for a draft that cannot be read: texts that are not UTF-8, or arrays that do not match their
// counts.
PrinterPreset readPrinterDraft(const RipPresetEditorDraft& draft);
InkPreset readInkDraft(const RipPresetEditorDraft& draft);
QualityPreset readQualityDraft(const RipPresetEditorDraft& draft);

}  // namespace vesk::engine
