// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "records/print_settings.h"

#include "records/layout_snapshot.h"

namespace vesk::records {

// Fills a settings record from named arguments and copies its layout part out. The constructor
// expands the field list into assign calls, and the argument's type picks the overload: a plain
// value is copied, a missing effective mirror takes the user's mirror, and an engine text stays
// empty.
PrintSettings::PrintSettings(const Params& params) {
    // In declaration order, so the effective mirror sees the user's mirror already assigned.
#define RIP_PRINT_SETTING(slot, name, offset, app, init, bounds, proof) assign(name, params.name);
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING
}

PrintSettings PrintSettings::copy() const {
    return *this;
}

// Carries the effective mirror, not the user's choice, so the layout describes the mirroring
// actually applied.
LayoutSnapshot PrintSettings::layoutSnapshot() const {
    return LayoutSnapshot({
        .pageWidthMM = pageWidthMM,
        .pageHeightMM = pageHeightMM,
        .imageXMM = imageXMM,
        .imageYMM = imageYMM,
        .imageWidthMM = imageWidthMM,
        .imageHeightMM = imageHeightMM,
        .imageRotationDegrees = imageRotationDegrees,
        .effectiveMirrorHorizontal = effectiveMirrorHorizontal,
        .keepAspectRatio = keepAspectRatio,
        .imageSourceAspectRatio = imageSourceAspectRatio,
        .unitSystem = unitSystem,
        .layoutRepeatMode = layoutRepeatMode,
        .layoutArrayColumns = layoutArrayColumns,
        .layoutArrayRows = layoutArrayRows,
        .layoutArraySpacingMM = layoutArraySpacingMM,
    });
}

}  // namespace vesk::records
