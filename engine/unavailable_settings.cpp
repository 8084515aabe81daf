// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Print settings, option lists, printers and printer profiles: not carried by this build yet.
// Each function answers in its failure form and never touches what it was not given.
#include "engine_exports.h"
#include "engine_text.h"

using vesk::engine::unavailableMessage;
using vesk::engine::writeError;

namespace {

int emptyList(void* out) {
    if (out != nullptr) {
        *static_cast<void**>(out) = nullptr;
    }
    return 0;
}

}  // namespace

void rip_controller_get_settings(RipController*, RipPrintSettings*) {}

int32_t rip_controller_set_settings(RipController*, RipPrintSettings*, char** error) {
    writeError(error, unavailableMessage("Applying print settings"));
    return -1;
}

void rip_controller_set_artwork_path(RipController*, char*) {}

int32_t rip_controller_set_resolution(RipController*, char*, char** error) {
    writeError(error, unavailableMessage("Setting the resolution"));
    return -1;
}

void rip_controller_set_layer_order(RipController*, char*) {}

bool rip_controller_auto_mirror_by_layer_order(RipController*) { return false; }

void rip_controller_set_white_choke_mm(RipController*, double) {}

char* rip_controller_settings_level(RipController*) { return nullptr; }

void rip_controller_set_settings_level(RipController*, char*) {}

int rip_controller_print_copies(RipController*) { return 1; }

void rip_controller_set_print_copies(RipController*, int) {}

bool rip_controller_save_settings(RipController*) { return false; }

bool rip_controller_artwork_has_alpha(RipController*) { return false; }

int rip_controller_get_resolution_options(RipController*, RipOptionItem** rows) {
    return emptyList(rows);
}

int rip_controller_get_driver_options(RipController*, RipOptionItem** rows) {
    return emptyList(rows);
}

int rip_controller_get_layer_order_options(RipController*, RipOptionItem** rows) {
    return emptyList(rows);
}

int rip_controller_get_printer_profile_options(RipController*, RipOptionItem** rows) {
    return emptyList(rows);
}

int rip_controller_get_system_printer_profile_options(RipController*, RipOptionItem** rows) {
    return emptyList(rows);
}

int rip_controller_enumerate_printers(RipController*, RipPrinterInfo** rows) {
    return emptyList(rows);
}

void rip_controller_refresh_printer_queues(RipController*) {}

char* rip_controller_printer_profile_name(RipController*) { return nullptr; }

void rip_controller_set_printer_profile_name(RipController*, char*) {}

bool rip_controller_current_printer_profile_is_system(RipController*) { return false; }

bool rip_controller_printer_setup_required(RipController*) { return false; }

int rip_controller_get_driver_profiles(RipController*, RipDriverProfile** rows) {
    return emptyList(rows);
}

int rip_controller_get_supported_printer_queues(RipController*, RipSupportedPrinterQueue** rows) {
    return emptyList(rows);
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

bool rip_controller_create_printer_profile(RipController*, char*) { return false; }

bool rip_controller_delete_current_printer_profile(RipController*) { return false; }

bool rip_controller_driver_catalog_loading(RipController*) { return false; }

bool rip_controller_printer_queue_loading(RipController*) { return false; }
