// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <string>

#include "abi/rip_ffi_types.h"
#include "abi/rip_field_bounds.h"
#include "abi/rip_setting_choices.h"

namespace vesk::engine {

class DriverCatalog;
struct DriverProfile;

namespace page_setting {
using Text = std::string;
using Flag = bool;
using Int = int32_t;
using Real = double;
}  // namespace page_setting

// The print settings of one page as the engine keeps them: one field per RipPrintSettings slot.
// The direction is kept as its text ("Bidirectional"), the channel mapping joined with ",".
struct PageSettings {
#define RIP_PRINT_SETTING(kind, name, offset, app, init, bounds, proof) \
    page_setting::kind name = init;
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING

    bool operator==(const PageSettings&) const = default;
};

// Copies what the application handed in without touching it; a null text reads as "".
PageSettings readPageSettings(const RipPrintSettings& native);
// Fills every slot; each text slot gets a fresh allocation, also for an empty text, released by
// the application with rip_free_string.
void writePageSettings(const PageSettings& settings, RipPrintSettings& native);

// Why the engine refuses these settings, or "" when it takes them.
std::string invalidReason(const PageSettings& settings);

// "from 0 to 2": the bounds as the engine's refusals name them.
std::string rangeText(const RipFieldBounds& bounds);

// Recomputes what the engine decides itself: the driver profile in use, the effective mirror,
// layer order and ICC profile, the printer facts of the chosen resolution, the channel-mapping
// warning and the repeat overflow. Without a catalogue only what needs none is recomputed.
PageSettings withEngineFields(PageSettings settings, const DriverCatalog* catalog);

// The profile in use: the one named by printerDriver, else the catalogue's default.
const DriverProfile& profileInUse(const PageSettings& settings, const DriverCatalog& catalog);

}  // namespace vesk::engine
