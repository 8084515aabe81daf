// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Presets, editor drafts, the selection and the workspace's stored state. Every function
// tolerates a null controller and null arguments; refusals come back as the store's texts.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "api/engine_exports.h"
#include "api/export_guard.h"
#include "controller.h"
#include "presets/preset_drafts.h"
#include "presets/preset_library.h"
#include "presets/workspace_selection.h"
#include "settings/driver_catalog.h"
#include "text/engine_text.h"

using vesk::engine::copyText;
using vesk::engine::DriverCatalog;
using vesk::engine::guarded;
using vesk::engine::handOut;
using vesk::engine::noRows;
using vesk::engine::PresetError;
using vesk::engine::PresetKind;
using vesk::engine::PresetRow;
using vesk::engine::readText;
using vesk::engine::reported;
using vesk::engine::writeError;

namespace {

PresetKind kindOf(int32_t code) {
    const std::optional<PresetKind> kind = vesk::engine::presetKind(code);
    if (!kind) {
        throw PresetError("Unknown preset kind: " + std::to_string(code) + ".");
    }
    return *kind;
}

// Writes the draft of a preset into a block the application handed in, zeroed first.
void writeDraft(const vesk::engine::PresetLibrary& presets, PresetKind kind, const std::string& ref,
                const std::string& ownerRef, RipPresetEditorDraft& draft) {
    // The shared pointer is held until the draft is written, because the profiles passed to the
    // writers are reached through the catalogue.
    const std::shared_ptr<const DriverCatalog> catalog = presets.catalog();
    switch (kind) {
        case PresetKind::printer: {
            const vesk::engine::PrinterPreset printer = presets.printer(ref);
            writePrinterDraft(printer, *catalog->profile(printer.driverId), draft);
            return;
        }
        case PresetKind::ink:
            writeInkDraft(presets.ink(ref), draft);
            return;
        case PresetKind::quality: {
            // The driver comes by way of the owner: driverIdOf turns quality.ownerRef into a
            // driver id, and that id finds the profile.
            const vesk::engine::QualityPreset quality = presets.quality(ref, ownerRef);
            writeQualityDraft(quality, *catalog->profile(presets.driverIdOf(quality.ownerRef)),
                              draft);
            return;
        }
        // Driver is a known kind, so kindOf lets it through; it has no editable draft, and both
        // this switch and the one in saveDraft leave it to the throw at the end.
        case PresetKind::driver:
            break;
    }
    throw PresetError("Driver profiles are read-only.");
}

// The kind stored in the draft, not an argument, picks the reader and the save call, so it must
// still be the kind the draft was filled for. The answer is the ref that the save call returns,
// not the one read from the draft.
std::string saveDraft(vesk::engine::WorkspaceSelection& selection,
                      const RipPresetEditorDraft& draft, bool saveAs) {
    const std::string ref = readText(draft.ref);
    switch (kindOf(draft.kind)) {
        case PresetKind::printer:
            return selection.savePrinter(ref, vesk::engine::readPrinterDraft(draft), saveAs);
        case PresetKind::ink:
            return selection.saveInk(ref, vesk::engine::readInkDraft(draft), saveAs);
        case PresetKind::quality:
            return selection.saveQuality(ref, vesk::engine::readQualityDraft(draft), saveAs);
        case PresetKind::driver:
            break;
    }
    throw PresetError("Driver profiles are read-only.");
}

}  // namespace

int32_t rip_controller_get_presets(RipController* controller, int32_t kind, char* ownerRef,
                                   RipPresetItem** items, int32_t* count, char** error) noexcept {
    // Both outputs are cleared before the presets are looked up, so a caller who ignores a failure
    // finds no old rows or count. Missing output pointers are then refused, since the code below
    // writes through both without asking.
    noRows(items);
    if (count != nullptr) {
        *count = 0;
    }
    if (items == nullptr || count == nullptr) {
        writeError(error, "No place for the presets was given.");
        return -1;
    }
    return reported(controller, error, int32_t{-1}, [&](RipController& c) {
        const std::vector<PresetRow> rows =
            c.presets.rows(kindOf(kind), readText(ownerRef), c.selection.chosenInk());
        *count = handOut(rows, items, [](RipPresetItem& item, const PresetRow& row) {
            item.ref = copyText(row.ref);
            item.name = copyText(row.name);
            item.detail = copyText(row.detail);
            item.sourceRef = copyText(row.sourceRef);
            item.ownerRef = copyText(row.ownerRef);
            item.origin = static_cast<int32_t>(row.origin);
            item.compatible = row.compatible;
            item.reason = copyText(row.reason);
        });
        // Any count other than the number of rows found is treated as a failed allocation, so that
        // a short list is not taken for the complete one.
        if (*count != static_cast<int32_t>(rows.size())) {
            writeError(error, "Out of memory.");
            return int32_t{-1};
        }
        return int32_t{0};
    });
}

bool rip_controller_get_preset_editor_draft(RipController* controller, int32_t kind, char* ref,
                                            char* ownerRef, RipPresetEditorDraft* draft,
                                            char** error) noexcept {
    if (draft == nullptr) {
        writeError(error, "No draft block was given.");
        return false;
    }
    return reported(controller, error, false, [&](RipController& c) {
        // The draft is built in a local block and copied over only when complete, so on failure
        // the application's block stays as it was. The copy carries the pointers along: from then
        // on the application has to release them with rip_free_preset_editor_draft. Earlier
        // contents of its block are overwritten, not freed.
        RipPresetEditorDraft filled{};
        try {
            writeDraft(c.presets, kindOf(kind), readText(ref), readText(ownerRef), filled);
        } catch (...) {
            // A writer may throw after some texts are already allocated. Because the block started
            // out zeroed, the pointers not yet filled are null and the release function can free
            // the part that is there. The exception then goes on, so that the reason still reaches
            // the error slot.
            rip_free_preset_editor_draft(&filled);
            throw;
        }
        *draft = filled;
        return true;
    });
}

bool rip_controller_save_preset_editor_draft(RipController* controller, RipPresetEditorDraft* draft,
                                             bool saveAs, char** savedRef, char** error) noexcept {
    if (savedRef != nullptr) {
        *savedRef = nullptr;
    }
    if (draft == nullptr) {
        writeError(error, "No draft was given.");
        return false;
    }
    return reported(controller, error, false, [&](RipController& c) {
        // The draft is only read and stays the application's to release. Saving does not depend on
        // savedRef: a caller that passes null still gets the preset saved and only goes without
        // its ref.
        const std::string ref = saveDraft(c.selection, *draft, saveAs);
        if (savedRef != nullptr) {
            *savedRef = copyText(ref);
        }
        return true;
    });
}

bool rip_controller_select_preset(RipController* controller, int32_t kind, char* ref) noexcept {
    return guarded(controller, false, [&](RipController& c) {
        // The kind is resolved first, so an unknown one throws before the selection or the
        // projects are involved. There is no error slot here: a failure shows only as false.
        const PresetKind chosen = kindOf(kind);
        const auto select = [&] { c.selection.select(chosen, readText(ref)); };
        // For a printer the selection itself is handed to followSelectedPrinter as a callback, so
        // the projects can act around the change. The other kinds are selected directly.
        if (chosen == PresetKind::printer) {
            c.projects.followSelectedPrinter(select);
        } else {
            select();
        }
        return true;
    });
}

bool rip_controller_delete_user_preset(RipController* controller, int32_t kind, char* ref,
                                       char** error) noexcept {
    return reported(controller, error, false, [&](RipController& c) {
        c.selection.remove(kindOf(kind), readText(ref));
        return true;
    });
}

char* rip_controller_ink_preset_name(RipController* controller) noexcept {
    return guarded(controller, static_cast<char*>(nullptr), [](RipController& c) {
        const std::optional<vesk::engine::InkPreset> ink = c.selection.selectedInk();
        // Null stands for no selected ink; a text belongs to the caller, who releases it with
        // rip_free_string.
        return ink ? copyText(ink->name) : nullptr;
    });
}

bool rip_controller_get_workspace_local_state(RipController* controller,
                                              RipWorkspaceLocalState* state) noexcept {
    if (state == nullptr) {
        return false;
    }
    return guarded(controller, false, [&](RipController& c) {
        const vesk::engine::WorkspaceView view = c.selection.workspace();
        RipWorkspaceLocalState filled{};
        filled.printerRef = copyText(view.printerRef);
        filled.inkRef = copyText(view.inkRef);
        filled.qualityRef = copyText(view.qualityRef);
        filled.queueName = copyText(view.queueName);
        filled.outputTarget = static_cast<int32_t>(view.outputTarget);
        filled.queueBound = view.queueBound;
        filled.localSettingsSaved = view.localSettingsSaved;
        filled.dockWidth = view.dockWidth;
        *state = filled;
        // A null text means that its copy failed. The block is then released and reset, so the
        // application gets either all four texts and true, or none of them and false.
        const bool complete = filled.printerRef != nullptr && filled.inkRef != nullptr &&
                              filled.qualityRef != nullptr && filled.queueName != nullptr;
        if (!complete) {
            rip_free_workspace_local_state(state);
        }
        return complete;
    });
}

bool rip_controller_save_workspace_local_settings(RipController* controller, bool flag,
                                                  double dockWidth, char** error) noexcept {
    return reported(controller, error, false, [&](RipController& c) {
        c.selection.saveLocalSettings(flag, dockWidth);
        return true;
    });
}

bool rip_controller_select_output_target(RipController* controller, char* printerRef,
                                         int32_t target, char** error) noexcept {
    return reported(controller, error, false, [&](RipController& c) {
        // The number is not checked here, unlike a preset kind; an unfit target has to be refused
        // by the selection, whose exception then fills the error slot.
        c.selection.selectOutputTarget(readText(printerRef), target);
        return true;
    });
}
