// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Soft-proof previews and the drop-size fine scan: not carried by this build yet. Each function
// answers in its failure form.
#include "engine_exports.h"
#include "engine_text.h"
#include "export_guard.h"

using vesk::engine::unavailable;
using vesk::engine::unavailableText;

RipImageData rip_controller_generate_preview(RipController*, char*) noexcept {
    return RipImageData{};
}

uint64_t rip_controller_request_preview(RipController*, char*) noexcept {
    return 0;
}

int rip_controller_poll_preview(RipController*, uint64_t, RipImageData*) noexcept {
    return -1;
}

int rip_controller_poll_preview_checked(RipController*, uint64_t, RipImageData*,
                                        char** error) noexcept {
    return unavailable(error, "Soft-proof rendering", -1);
}

char* rip_controller_export_drop_size_fine_scan_and_import(RipController*,
                                                           RipDropSizeFineScanRequest*) noexcept {
    return unavailableText("The drop-size fine scan");
}

bool rip_controller_drop_size_fine_scan_options(RipController*,
                                                RipDropSizeFineScanOptions*) noexcept {
    return false;
}
