// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Single-setting setters and the printer-profile functions the application never calls: not
// carried by this build. Each function answers in its failure form and never touches what it
// was not given.
#include "engine_exports.h"
#include "engine_text.h"
#include "export_guard.h"

using vesk::engine::unavailableMessage;
using vesk::engine::writeError;

void rip_controller_set_artwork_path(RipController*, char*) {}

int32_t rip_controller_set_resolution(RipController*, char*, char** error) {
    writeError(error, unavailableMessage("Setting the resolution"));
    return -1;
}

void rip_controller_set_layer_order(RipController*, char*) {}

bool rip_controller_auto_mirror_by_layer_order(RipController*) {
    return false;
}

void rip_controller_set_white_choke_mm(RipController*, double) {}

void rip_controller_set_settings_level(RipController*, char*) {}

bool rip_controller_artwork_has_alpha(RipController*) {
    return false;
}

void rip_controller_set_printer_profile_name(RipController*, char*) {}

bool rip_controller_rebind_user_printer(RipController*, char*, char*, char** error) {
    writeError(error, unavailableMessage("Printer binding"));
    return false;
}

void rip_controller_reload_printer_profile(RipController*) {}

int32_t rip_controller_save_global_printer_settings(RipController*, char** error) {
    writeError(error, unavailableMessage("Saving printer settings"));
    return -1;
}

bool rip_controller_create_printer_profile(RipController*, char*) {
    return false;
}

bool rip_controller_delete_current_printer_profile(RipController*) {
    return false;
}
