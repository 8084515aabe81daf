// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Presets, editor drafts, ICC profiles and the workspace's stored selection: not carried by this
// build yet. Each function answers in its failure form.
#include "engine_exports.h"
#include "engine_text.h"
#include "export_guard.h"

using vesk::engine::noRows;
using vesk::engine::unavailableMessage;
using vesk::engine::unavailableResult;
using vesk::engine::writeError;

int32_t rip_controller_get_presets(RipController*, int32_t, char*, RipPresetItem** rows,
                                   int32_t* count, char** error) {
    noRows(rows);
    if (count != nullptr) {
        *count = 0;
    }
    writeError(error, unavailableMessage("Presets"));
    return -1;
}

bool rip_controller_get_preset_editor_draft(RipController*, int32_t, char*, char*,
                                            RipPresetEditorDraft*, char** error) {
    writeError(error, unavailableMessage("Preset drafts"));
    return false;
}

bool rip_controller_save_preset_editor_draft(RipController*, RipPresetEditorDraft*, bool, char**,
                                             char** error) {
    writeError(error, unavailableMessage("Saving preset drafts"));
    return false;
}

bool rip_controller_select_preset(RipController*, int32_t, char*) {
    return false;
}

bool rip_controller_save_preset(RipController*, int32_t, char*, bool, char**, char** error) {
    writeError(error, unavailableMessage("Saving presets"));
    return false;
}

bool rip_controller_delete_user_preset(RipController*, int32_t, char*, char** error) {
    writeError(error, unavailableMessage("Deleting presets"));
    return false;
}

char* rip_controller_ink_preset_name(RipController*) {
    return nullptr;
}

void rip_controller_set_ink_preset_name(RipController*, char*) {}

char* rip_controller_icc_profiles(RipController*, char** error) {
    writeError(error, unavailableMessage("The ICC library"));
    return nullptr;
}

uint64_t rip_controller_begin_icc_import(RipController*, char*, char** error) {
    writeError(error, unavailableMessage("ICC import"));
    return 0;
}

int rip_controller_poll_icc_import(RipController*, uint64_t, char**, char** error) {
    writeError(error, unavailableMessage("ICC import"));
    return -1;
}

char* rip_controller_delete_imported_icc(RipController*, char*) {
    return unavailableResult("Deleting ICC profiles");
}

bool rip_controller_get_workspace_local_state(RipController*, RipWorkspaceLocalState*) {
    return false;
}

bool rip_controller_save_workspace_local_settings(RipController*, bool, double, char** error) {
    writeError(error, unavailableMessage("Saving local settings"));
    return false;
}
