// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Presets, editor drafts, ICC profiles and the workspace's stored selection: not carried by this
// build yet. Each function answers in its failure form.
#include "engine_exports.h"
#include "engine_text.h"
#include "export_guard.h"

using vesk::engine::noRows;
using vesk::engine::unavailable;
using vesk::engine::unavailableText;

// Answers preset, draft, ICC and workspace calls with fixed failures and keeps no state between
// them. Functions with an error slot pass it to unavailable along with their failure value; the
// rest answer through the return value alone. Parameters without a name are neither read nor
// written, so a caller must look at the result before using any other output.
int32_t rip_controller_get_presets(RipController*, int32_t, char*, RipPresetItem** rows,
                                   int32_t* count, char** error) noexcept {
    noRows(rows);
    if (count != nullptr) {
        *count = 0;
    }
    return unavailable(error, "Presets", -1);
}

bool rip_controller_get_preset_editor_draft(RipController*, int32_t, char*, char*,
                                            RipPresetEditorDraft*, char** error) noexcept {
    // The draft is not filled in, so its contents mean nothing after this false.
    return unavailable(error, "Preset drafts", false);
}

bool rip_controller_save_preset_editor_draft(RipController*, RipPresetEditorDraft*, bool, char**,
                                             char** error) noexcept {
    // Only the last text slot, the error, is used; the one before it keeps what the caller had
    // there.
    return unavailable(error, "Saving preset drafts", false);
}

bool rip_controller_select_preset(RipController*, int32_t, char*) noexcept {
    return false;
}

bool rip_controller_save_preset(RipController*, int32_t, char*, bool, char**,
                                char** error) noexcept {
    return unavailable(error, "Saving presets", false);
}

bool rip_controller_delete_user_preset(RipController*, int32_t, char*, char** error) noexcept {
    return unavailable(error, "Deleting presets", false);
}

char* rip_controller_ink_preset_name(RipController*) noexcept {
    // Null, not a text: there is no error slot to explain it.
    return nullptr;
}

// The name is dropped, so the getter above goes on returning null.
void rip_controller_set_ink_preset_name(RipController*, char*) noexcept {}

char* rip_controller_icc_profiles(RipController*, char** error) noexcept {
    return unavailable(error, "The ICC library", nullptr);
}

uint64_t rip_controller_begin_icc_import(RipController*, char*, char** error) noexcept {
    return unavailable(error, "ICC import", 0);
}

int rip_controller_poll_icc_import(RipController*, uint64_t, char**, char** error) noexcept {
    // The answer is the same for any import number, including the 0 that the begin function passes
    // as its failure value.
    return unavailable(error, "ICC import", -1);
}

char* rip_controller_delete_imported_icc(RipController*, char*) noexcept {
    // Without an error slot the message travels in the returned text itself.
    return unavailableText("Deleting ICC profiles");
}

bool rip_controller_get_workspace_local_state(RipController*, RipWorkspaceLocalState*) noexcept {
    return false;
}

bool rip_controller_save_workspace_local_settings(RipController*, bool, double,
                                                  char** error) noexcept {
    return unavailable(error, "Saving local settings", false);
}
