// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Printing and maintenance: not carried by this build yet. Each function answers in its failure
// form.
#include "engine_exports.h"
#include "engine_text.h"

using vesk::engine::copyText;
using vesk::engine::unavailableResult;

// A print file needs a printer preset first, and this build holds no presets, so none is ever
// selected: the refusal comes before anything is written.
char* rip_controller_save_prn(RipController* controller, char*) {
    return copyText(controller == nullptr ? "error: No controller."
                                          : "A printer preset must be selected.");
}

char* rip_controller_print_prn(RipController*) {
    return unavailableResult("Printing");
}

char* rip_controller_save_prn_to_folder(RipController*, char*) {
    return unavailableResult("Print files");
}

char* rip_controller_default_prn_file_name(RipController*) {
    return nullptr;
}

char* rip_take_print_timing_log(void) {
    return nullptr;
}

int rip_controller_maintenance_actions(RipController*) {
    return 0;
}

double rip_controller_timed_cleaning_hours(RipController*) {
    return 0.0;
}

char* rip_controller_set_timed_cleaning_hours(RipController*, double) {
    return unavailableResult("Timed cleaning");
}

char* rip_controller_set_auto_head_clean_white_area_mm2(RipController*, int32_t) {
    return unavailableResult("Automatic head cleaning");
}

bool rip_controller_check_timed_maintenance(RipController*) {
    return false;
}

char* rip_controller_run_maintenance(RipController*, char*) {
    return unavailableResult("Maintenance");
}
