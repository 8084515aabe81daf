// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "records/print_settings.h"

#include "records/layout_snapshot.h"

namespace vesk::records {

PrintSettings::PrintSettings(const Params& params) {
    // In declaration order, so the effective mirror sees the user's mirror already assigned.
#define VESK_PRINT_SETTING(kind, name, init) name = fromParam(params.name);
#include "records/print_settings_fields.inc"
#undef VESK_PRINT_SETTING
}

PrintSettings PrintSettings::copy() const {
    Params params;
#define VESK_PRINT_SETTING(kind, name, init) params.name = name;
#include "records/print_settings_fields.inc"
#undef VESK_PRINT_SETTING
    PrintSettings result(params);
    // Detach now: the copy's list never shares storage with this record's.
    result.channelMapping = QStringList(channelMapping.cbegin(), channelMapping.cend());
    result.driverProfileId = driverProfileId;
    return result;
}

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
