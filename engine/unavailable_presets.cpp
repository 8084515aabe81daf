// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Preset functions the application never calls: not carried by this build. Each answers in its
// failure form.
#include "engine_exports.h"
#include "engine_text.h"

using vesk::engine::unavailableMessage;
using vesk::engine::writeError;

bool rip_controller_save_preset(RipController*, int32_t, char*, bool, char**, char** error) {
    writeError(error, unavailableMessage("Saving presets"));
    return false;
}

void rip_controller_set_ink_preset_name(RipController*, char*) {}
