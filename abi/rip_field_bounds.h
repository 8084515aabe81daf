// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// What each print setting may hold and which soft-proof planes read it, made from the bounds and
// proof columns of rip_print_settings_fields.inc. The engine's checks, the application's checks
// and the operator's controls all take their ranges from here, so each range is written once.
#pragma once

#include <cmath>

#include "abi/rip_preset_draft_fields.h"

struct RipFieldBounds {
    bool bounded = false;
    double lo = 0;
    double hi = 0;
    // The value moves in steps of 10^-decimals; -1 for a value typed as any number.
    int decimals = -1;

    bool holds(double value) const {
        return !bounded || (std::isfinite(value) && value >= lo && value <= hi);
    }
    // The steps between lo and hi, for a slider.
    int steps() const {
        return decimals < 0 ? 1 : static_cast<int>(std::lround((hi - lo) * std::pow(10, decimals)));
    }
};

// The soft-proof planes a setting is drawn into.
enum class RipProof { No, Color, White, Both };

// Expands its arguments only for a setting some soft-proof plane reads.
#define RIP_IF_PROOF_No(...)
#define RIP_IF_PROOF_Color(...) __VA_ARGS__
#define RIP_IF_PROOF_White(...) __VA_ARGS__
#define RIP_IF_PROOF_Both(...) __VA_ARGS__

#define RIP_FIELD_BOUNDS_Any \
    {}
#define RIP_FIELD_BOUNDS_Range(lo, hi) \
    { true, lo, hi, -1 }
#define RIP_FIELD_BOUNDS_Steps(lo, hi, decimals) \
    { true, lo, hi, decimals }

// rip_field_bounds::whiteChokeMM and so on for every print setting; Any holds every value.
namespace rip_field_bounds {
inline constexpr RipFieldBounds Any{};
#define RIP_PRINT_SETTING(slot, name, offset, app, init, bounds, proof) \
    inline constexpr RipFieldBounds name = RIP_FIELD_BOUNDS_##bounds;
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING
}  // namespace rip_field_bounds

// The bounds of the preset draft values, by kind: rip_draft_bounds::ink::whiteChokeMM.
namespace rip_draft_bounds {
#define RIP_DRAFT_BOUNDS(kind, name, engine, bounds) \
    inline constexpr RipFieldBounds name = rip_field_bounds::bounds;
namespace printer {
RIP_PRINTER_DRAFT_VALUES(RIP_DRAFT_BOUNDS)
}
namespace ink {
RIP_INK_DRAFT_VALUES(RIP_DRAFT_BOUNDS)
}
namespace calibration {
RIP_INK_CALIBRATION_VALUES(RIP_DRAFT_BOUNDS)
}
namespace quality {
RIP_QUALITY_DRAFT_VALUES(RIP_DRAFT_BOUNDS)
}
#undef RIP_DRAFT_BOUNDS
}  // namespace rip_draft_bounds
