// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Soft-proof previews and the drop-size fine scan: not carried by this build yet. Each function
// answers in its failure form.
#include "engine_exports.h"
#include "engine_text.h"

using vesk::engine::unavailableMessage;
using vesk::engine::unavailableResult;
using vesk::engine::writeError;

RipImageData rip_controller_generate_preview(RipController*, char*) {
    return RipImageData{};
}

uint64_t rip_controller_request_preview(RipController*, char*) {
    return 0;
}

int rip_controller_poll_preview(RipController*, uint64_t, RipImageData*) {
    return -1;
}

int rip_controller_poll_preview_checked(RipController*, uint64_t, RipImageData*, char** error) {
    writeError(error, unavailableMessage("Soft-proof rendering"));
    return -1;
}

char* rip_controller_export_drop_size_fine_scan_and_import(RipController*,
                                                           RipDropSizeFineScanRequest*) {
    return unavailableResult("The drop-size fine scan");
}

bool rip_controller_drop_size_fine_scan_options(RipController*, RipDropSizeFineScanOptions*) {
    return false;
}
