// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Single-setting setters, printer profiles, driver profiles, printer queues and user printers:
// not carried by this build yet. Each function answers in its failure form and never touches
// what it was not given.
#include "engine_exports.h"
#include "engine_text.h"
#include "export_guard.h"

using vesk::engine::noRows;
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

void rip_controller_refresh_printer_queues(RipController*) {}

void rip_controller_set_printer_profile_name(RipController*, char*) {}

int rip_controller_get_driver_profiles(RipController*, RipDriverProfile** rows) {
    return noRows(rows);
}

int rip_controller_get_supported_printer_queues(RipController*, RipSupportedPrinterQueue** rows) {
    return noRows(rows);
}

bool rip_controller_create_user_printer(RipController*, RipPrinterCreateDraft*, char**,
                                        char** error) {
    writeError(error, unavailableMessage("Printer creation"));
    return false;
}

bool rip_controller_rebind_user_printer(RipController*, char*, char*, char** error) {
    writeError(error, unavailableMessage("Printer binding"));
    return false;
}

bool rip_controller_select_output_target(RipController*, char*, int32_t, char** error) {
    writeError(error, unavailableMessage("Output target selection"));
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

bool rip_controller_printer_queue_loading(RipController*) {
    return false;
}
