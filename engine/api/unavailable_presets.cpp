// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Preset functions the application never calls: not carried by this build. Each answers in its
// failure form.
#include "api/engine_exports.h"
#include "api/export_guard.h"
#include "text/engine_text.h"

using vesk::engine::unavailable;

bool rip_controller_save_preset(RipController*, int32_t, char*, bool, char**,
                                char** error) noexcept {
    return unavailable(error, "Saving presets", false);
}

void rip_controller_set_ink_preset_name(RipController*, char*) noexcept {}
