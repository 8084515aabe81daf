// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "presets/preset_settings.h"

#include "abi/rip_ffi_types.h"
#include "abi/rip_setting_choices.h"
#include "text/engine_text.h"

namespace vesk::engine {

namespace {

// Copies preset values into a page's settings, one preset kind per function, and returns the
// changed copy, so fields outside that kind keep what the caller passed in. The functions are
// meant to be chained, and the order matters: withInk picks its calibration by the resolution
// already in the settings, which withQuality writes. withCalibration is the last link, called by
// withInk when a matching row exists.
constexpr const char* kPrintToFileQueue = RIP_PRINT_TO_FILE_QUEUE;

}  // namespace

PageSettings withPrinter(PageSettings s, const PrinterPreset& printer, OutputTarget target) {
    s.printerDriver = printer.driverId;
    s.channelMapping = joinEntries(printer.channelMapping);
    // Only the queue depends on the target; the driver, media and white settings stay the
    // printer's own when printing to a file.
    s.printerQueue = target == OutputTarget::printToFile ? kPrintToFileQueue : printer.queueId;
    s.maxPageWidthMM = printer.maxPageWidthMM;
    s.inputSlot = printer.inputSlot;
    s.mediaType = printer.mediaType;
    s.whitePlateMode = printer.whiteMode;
    s.removeWhiteBackground = printer.removeWhiteBackground;
    s.whiteBackgroundThreshold = printer.whiteBackgroundThreshold;
    s.autoHeadCleanWhiteAreaMM2 = printer.autoHeadCleanWhiteAreaMM2;
    s.layerOrder = printer.layerOrder;
    s.autoMirrorByLayerOrder = printer.allowAutoMirrorByLayerOrder;
    return s;
}

PageSettings withQuality(PageSettings s, const QualityPreset& quality) {
    s.quality = quality.name;
    s.resolution = quality.resolution;
    s.ditherAlgorithm = quality.dither;
    s.weave = quality.weave;
    s.escIFeatherEdge = quality.feather;
    s.bidirectionalPrinting = rip_choice::printDirection(quality.bidirectional);
    return s;
}

PageSettings withCalibration(PageSettings s, const InkCalibration& row) {
    s.cmykProfilePath = row.iccPath;
    s.renderingIntent = row.renderingIntent;
    s.blackPointCompensation = row.blackPointCompensation;
    s.colorDensity = row.colorDensity;
    s.whiteDensity = row.whiteDensity;
    s.cyanDensity = row.cyanDensity;
    s.magentaDensity = row.magentaDensity;
    s.yellowDensity = row.yellowDensity;
    s.blackDensity = row.blackDensity;
    s.brightness = row.brightness;
    s.contrast = row.contrast;
    s.saturation = row.saturation;
    s.gamma = row.gamma;
    return s;
}

PageSettings withInk(PageSettings s, const InkPreset& ink, const std::string& driverId) {
    s.inkType = ink.inkType;
    s.whiteChokeMM = ink.whiteChokeMM;
    // Run before withQuality, this would search with the previous quality's resolution and could
    // load the wrong densities. The row belongs to the ink, so moving the settings leaves it
    // intact.
    if (const InkCalibration* row = ink.calibration(driverId, s.resolution)) {
        s = withCalibration(std::move(s), *row);
    }
    return s;
}

}  // namespace vesk::engine
