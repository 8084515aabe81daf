// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "jobs/preset_output_selection.h"

#include "abi/rip_setting_choices.h"
#include "controller.h"
#include "settings/driver_catalog.h"
#include "settings/page_settings.h"

namespace vesk::engine {

namespace {

// The order decides when several apply: printing to a file wins over any connection, and a queue
// wins over a TCP host. With none of them the kind keeps the value Target starts with.
output::Target targetOf(const PrinterPreset& printer, OutputTarget target) {
    output::Target out;
    if (target == OutputTarget::printToFile) {
        out.kind = output::Target::Kind::file;
    } else if (!printer.queueId.empty()) {
        out.kind = output::Target::Kind::queue;
        out.queue = printer.queueId;
    } else if (!printer.tcpHost.empty()) {
        out.kind = output::Target::Kind::tcp;
        out.host = printer.tcpHost;
        out.port = printer.tcpPort;
    }
    return out;
}

int maintenanceBits(const DriverProfile& driver) {
    int bits = 0;
    for (const std::string& action : driver.maintenance) {
        // Combined with OR, so neither the order of the actions nor a repeated one changes the
        // result.
        bits |= rip_choice::maintenanceBit(action);
    }
    return bits;
}

}  // namespace

output::SelectedOutput PresetOutputSelection::current() const {
    output::SelectedOutput selected;
    // Set before the first return, so that return already carries its answer; the end of the
    // function replaces it once a printer and its driver are known.
    selected.missing = "A printer preset must be selected.";
    // Held until the function returns, so the catalogue outlives the driver and resolution
    // pointers taken from it below.
    const std::shared_ptr<const DriverCatalog> catalog = _controller.catalog.catalog();
    const std::optional<PrinterPreset> printer = _controller.presets.selectedPrinter();
    const DriverProfile* driver =
        catalog == nullptr || !printer ? nullptr : catalog->profile(printer->driverId);
    // No catalogue, no selected printer and a driver id the catalogue does not know all end here,
    // with the rest of the fields left at their defaults.
    if (driver == nullptr) {
        return selected;
    }
    selected.printerSelected = true;
    selected.printerKey = printer->ref.text();
    selected.printerName = printer->name;
    selected.target = targetOf(*printer, _controller.presets.selectedOutputTarget());
    selected.maintenanceActions = maintenanceBits(*driver);
    // Width and height fall back separately: a preset that sets only the width takes its height
    // from the driver.
    selected.defaultPageWidthMM =
        printer->defaultPageWidthMM > 0 ? printer->defaultPageWidthMM : driver->defaultPageWidthMM;
    selected.defaultPageHeightMM = printer->defaultPageHeightMM > 0 ? printer->defaultPageHeightMM
                                                                    : driver->defaultPageHeightMM;

    const std::optional<QualityPreset> quality = _controller.presets.selectedQuality();
    // Null both when no quality is selected and when the driver has no such resolution. Either way
    // the raster below is still filled, from the first resolution, so the driver must list at
    // least one.
    const DriverResolution* chosen = quality ? driver->resolution(quality->resolution) : nullptr;
    // Maintenance works without a quality: it then prints at the driver's first resolution.
    const DriverResolution& mode = chosen != nullptr ? *chosen : driver->resolutions.front();
    output::Raster& raster = selected.raster;
    raster.dpiX = mode.printedDpiX;
    raster.dpiY = mode.printedDpiY;
    // One level for each drop size of the resolution: three sizes give 3.
    raster.levels = static_cast<int>(mode.dropSizesPl.size());
    raster.dropSizesPl = mode.dropSizesPl;
    // No quality, or any dither name other than "Ordered", gives error diffusion.
    raster.dither = quality && quality->dither == "Ordered" ? output::Dither::ordered
                                                            : output::Dither::errorDiffusion;
    raster.channels = driver->channels;
    // The preset's mapping counts only when it has one entry per driver channel; four entries on a
    // six-channel driver give way to the driver's own channels.
    raster.mapping = printer->channelMapping.size() == driver->channels.size()
                         ? printer->channelMapping
                         : driver->channels;

    const std::optional<InkPreset> ink = _controller.presets.selectedInk();
    const InkCalibration* row = ink ? ink->calibration(driver->id, mode.id) : nullptr;
    // Names one lack at a time, quality before ink. Without a quality the calibration was looked
    // up at the fallback resolution, so its result must not decide the answer.
    selected.missing = chosen == nullptr ? "A quality preset must be selected."
                       : row == nullptr  ? "An ink preset must be selected."
                                         : "";
    return selected;
}

PageJobBuilder activePageJobs(const RipController& controller) {
    return PageJobBuilder(
        withEngineFields(controller.settings.current(), controller.catalog.catalog().get()),
        PresetOutputSelection(controller).current(), controller.projects.limits());
}

}  // namespace vesk::engine
