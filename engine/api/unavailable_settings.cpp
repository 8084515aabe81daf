// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Single-setting setters and the printer-profile functions the application never calls: not
// carried by this build. Each function answers in its failure form and never touches what it
// was not given.
#include "api/engine_exports.h"
#include "api/export_guard.h"
#include "text/engine_text.h"

using vesk::engine::unavailable;

void rip_controller_set_artwork_path(RipController*, char*) noexcept {}

int32_t rip_controller_set_resolution(RipController*, char*, char** error) noexcept {
    return unavailable(error, "Setting the resolution", -1);
}

void rip_controller_set_layer_order(RipController*, char*) noexcept {}

bool rip_controller_auto_mirror_by_layer_order(RipController*) noexcept {
    return false;
}

void rip_controller_set_white_choke_mm(RipController*, double) noexcept {}

void rip_controller_set_settings_level(RipController*, char*) noexcept {}

bool rip_controller_artwork_has_alpha(RipController*) noexcept {
    return false;
}

void rip_controller_set_printer_profile_name(RipController*, char*) noexcept {}

bool rip_controller_rebind_user_printer(RipController*, char*, char*, char** error) noexcept {
    return unavailable(error, "Printer binding", false);
}

void rip_controller_reload_printer_profile(RipController*) noexcept {}

int32_t rip_controller_save_global_printer_settings(RipController*, char** error) noexcept {
    return unavailable(error, "Saving printer settings", -1);
}

bool rip_controller_create_printer_profile(RipController*, char*) noexcept {
    return false;
}

bool rip_controller_delete_current_printer_profile(RipController*) noexcept {
    return false;
}
