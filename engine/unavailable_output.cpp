// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Printing and maintenance: not carried by this build yet. Each function answers in its failure
// form.
#include "engine_exports.h"
#include "engine_text.h"
#include "export_guard.h"

using vesk::engine::copyText;
using vesk::engine::unavailableText;

// A print file needs a printer preset first, and this build holds no presets, so none is ever
// selected: the refusal comes before anything is written.
char* rip_controller_save_prn(RipController* controller, char*) noexcept {
    return copyText(controller == nullptr ? "error: No controller."
                                          : "A printer preset must be selected.");
}

char* rip_controller_print_prn(RipController*) noexcept {
    return unavailableText("Printing");
}

char* rip_controller_save_prn_to_folder(RipController*, char*) noexcept {
    return unavailableText("Print files");
}

char* rip_controller_default_prn_file_name(RipController*) noexcept {
    return nullptr;
}

char* rip_take_print_timing_log(void) noexcept {
    return nullptr;
}

int rip_controller_maintenance_actions(RipController*) noexcept {
    return 0;
}

double rip_controller_timed_cleaning_hours(RipController*) noexcept {
    return 0.0;
}

char* rip_controller_set_timed_cleaning_hours(RipController*, double) noexcept {
    return unavailableText("Timed cleaning");
}

char* rip_controller_set_auto_head_clean_white_area_mm2(RipController*, int32_t) noexcept {
    return unavailableText("Automatic head cleaning");
}

bool rip_controller_check_timed_maintenance(RipController*) noexcept {
    return false;
}

char* rip_controller_run_maintenance(RipController*, char*) noexcept {
    return unavailableText("Maintenance");
}
