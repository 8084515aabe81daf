// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// What a preset writes into a page's settings: the selection writes the selected printer, quality
// and ink into the current settings, and every job of the page reads them from there.
#pragma once

#include <string>

#include "presets/preset_types.h"
#include "settings/page_settings.h"

namespace vesk::engine {

// The printer's driver, mapping, connection (the print-to-file queue when `target` says so),
// media and white handling.
PageSettings withPrinter(PageSettings s, const PrinterPreset& printer, OutputTarget target);
// The quality's resolution, dither, weave, feather and direction.
PageSettings withQuality(PageSettings s, const QualityPreset& quality);
// The colour inputs of one calibration row.
PageSettings withCalibration(PageSettings s, const InkCalibration& row);
// The ink's type and choke, and its calibration of the printer's driver at the settings'
// resolution; without one the colour settings stay as they were and the selection reads as
// incompatible.
PageSettings withInk(PageSettings s, const InkPreset& ink, const std::string& driverId);

}  // namespace vesk::engine
