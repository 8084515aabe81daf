// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "settings_output_selection.h"

#include <algorithm>
#include <charconv>

#include "controller.h"
#include "driver_catalog.h"
#include "page_settings.h"

namespace vesk::engine {

namespace {

// Turns the current print settings and the driver catalogue into the output selection: where to
// print, at which raster, and with which color adjustments. The method current() looks up the
// driver, then has targetOf and tcpTarget read the queue text as a destination, mappingOf choose
// the ink order and intentOf number the rendering intent. Nothing is cached, so each call reflects
// the settings at that moment. What the operator still has to choose is returned as a message in
// the selection rather than as an error.
constexpr std::string_view kPrintToFile = "__rip_print_to_file__";

// The numbers follow the ICC order of intents. Perceptual and unknown names both give 0.
int intentOf(const std::string& name) {
    return name == "relative_colorimetric"   ? 1
           : name == "saturation"            ? 2
           : name == "absolute_colorimetric" ? 3
                                             : 0;
}

// "host", "host:port" or "[v6 address]:port"; a port that does not read as a number is 0,
// which no connection takes.
output::Target tcpTarget(std::string_view address, int defaultPort) {
    output::Target target;
    target.kind = output::Target::Kind::tcp;
    target.port = defaultPort;
    std::string_view host = address;
    std::string_view port;
    if (address.starts_with('[')) {
        const std::size_t close = address.find(']');
        if (close != std::string_view::npos) {
            // For "[v6]:9100" the bracket closes at 3, so the host is the two characters from 1
            // and the port starts at 5. Without a closing bracket the whole text stays the host,
            // with the default port.
            host = address.substr(1, close - 1);
            if (address.substr(close + 1).starts_with(':')) {
                port = address.substr(close + 2);
            }
        }
    } else if (const std::size_t colon = address.find(':');
               colon != std::string_view::npos && address.rfind(':') == colon) {
        // Split only at a lone colon: "printer:9101" gives host "printer" and port "9101". Several
        // colons mean a bare IPv6 address, which stays whole and keeps the default port.
        host = address.substr(0, colon);
        port = address.substr(colon + 1);
    }
    if (!port.empty()) {
        int value = 0;
        const auto read = std::from_chars(port.data(), port.data() + port.size(), value);
        // The entire text must be consumed: "91x" parses as 91 but stops before the x, so it gives
        // 0. An empty port, as in "printer:", never gets here and keeps the default.
        target.port = read.ec == std::errc() && read.ptr == port.data() + port.size() ? value : 0;
    }
    target.host = std::string(host);
    return target;
}

// The order of the tests matters: the file marker first, then an explicit scheme, then the
// driver's own connection, and a system queue as the last resort. An empty queue returns a
// default-constructed target.
output::Target targetOf(const std::string& queue, const DriverProfile& driver) {
    output::Target target;
    if (queue.empty()) {
        return target;
    }
    if (queue == kPrintToFile) {
        target.kind = output::Target::Kind::file;
        return target;
    }
    // A scheme wins over the driver's connection type, so a driver that is not raw TCP can still
    // be sent to a socket. The port here applies when the address names none.
    for (std::string_view scheme : {"tcp://", "socket://"}) {
        if (queue.starts_with(scheme)) {
            return tcpTarget(std::string_view(queue).substr(scheme.size()), 9100);
        }
    }
    if (driver.connection == "raw_tcp") {
        return tcpTarget(queue, driver.defaultTcpPort);
    }
    target.kind = output::Target::Kind::queue;
    target.queue = queue;
    return target;
}

// The settings' mapping when it names an ink for every channel of the driver, else the
// driver's own channels.
std::vector<std::string> mappingOf(const PageSettings& settings, const DriverProfile& driver) {
    std::vector<std::string> mapping;
    std::string_view rest = settings.channelMapping;
    while (!rest.empty()) {
        // Without a further comma, find returns npos and the minimum turns it into the end of the
        // text, which makes the last entry an ordinary one. For "C,,M" the empty middle entry is
        // skipped, leaving C and M.
        const std::size_t comma = std::min(rest.find(','), rest.size());
        if (comma > 0) {
            mapping.emplace_back(rest.substr(0, comma));
        }
        // Capped because removing more than the remaining length is undefined: after the last
        // entry there is no comma to step over.
        rest.remove_prefix(std::min(comma + 1, rest.size()));
    }
    // All or nothing: a wrong count, or a blank inside any entry as in "C, M", drops the whole
    // mapping. Ink names themselves are not checked here.
    const bool usable = mapping.size() == driver.channels.size() &&
                        std::all_of(mapping.begin(), mapping.end(), [](const std::string& ink) {
                            return ink.find_first_of(" \t") == std::string::npos;
                        });
    return usable ? mapping : driver.channels;
}

}  // namespace

output::SelectedOutput SettingsOutputSelection::current() const {
    output::SelectedOutput selected;
    // Holding the shared pointer keeps the catalogue alive for the whole call, since driver and
    // mode below point into it.
    const std::shared_ptr<const DriverCatalog> catalog = _controller.catalog.catalog();
    const PageSettings settings = _controller.settings.current();
    // Unlike profileInUse, this does not fall back to the default driver: an unknown name counts
    // as no printer selected.
    const DriverProfile* driver =
        catalog == nullptr ? nullptr : catalog->profile(settings.printerDriver);
    if (driver == nullptr) {
        selected.missing = "A printer preset must be selected.";
        return selected;
    }
    selected.printerSelected = true;
    // Joins driver and queue, so the same driver on another queue gets a different key.
    selected.printerKey = driver->id + "|" + settings.printerQueue;
    selected.printerName = driver->name;
    selected.target = targetOf(settings.printerQueue, *driver);
    selected.defaultPageWidthMM = driver->defaultPageWidthMM;
    selected.defaultPageHeightMM = driver->defaultPageHeightMM;
    for (const std::string& action : driver->maintenance) {
        // Actions combine as bits: nozzle_check with power_cleaning gives 1 | 4 = 5. An unknown
        // action adds nothing.
        selected.maintenanceActions |= action == "nozzle_check"     ? 1
                                       : action == "head_cleaning"  ? 2
                                       : action == "power_cleaning" ? 4
                                                                    : 0;
    }
    const DriverResolution* quality = driver->resolution(settings.resolution);
    // With no matching resolution the driver's first one still fills the raster, and the missing
    // quality is reported at the end. The driver must therefore list at least one resolution.
    const DriverResolution& mode = quality != nullptr ? *quality : driver->resolutions.front();
    selected.raster.dpiX = mode.printedDpiX;
    selected.raster.dpiY = mode.printedDpiY;
    selected.raster.levels = static_cast<int>(mode.dropSizesPl.size());
    selected.raster.dither = settings.ditherAlgorithm == "Ordered" ? output::Dither::ordered
                                                                   : output::Dither::errorDiffusion;
    selected.raster.channels = driver->channels;
    selected.raster.mapping = mappingOf(settings, *driver);

    output::ColorSettings& color = selected.color;
    // The effective path is filled in by withEngineFields; settings that have not been through it
    // still find their chosen profile.
    color.iccProfile = settings.effectiveCmykProfilePath.empty()
                           ? settings.cmykProfilePath
                           : settings.effectiveCmykProfilePath;
    color.intent = intentOf(settings.renderingIntent);
    color.blackPointCompensation = settings.blackPointCompensation;
    color.colorDensity = settings.colorDensity;
    color.cyanDensity = settings.cyanDensity;
    color.magentaDensity = settings.magentaDensity;
    color.yellowDensity = settings.yellowDensity;
    color.blackDensity = settings.blackDensity;
    color.brightness = settings.brightness;
    color.contrast = settings.contrast;
    color.saturation = settings.saturation;
    color.gamma = settings.gamma;

    // One message at a time, quality before ink. When both are chosen, missing keeps its initial
    // value.
    if (quality == nullptr) {
        selected.missing = "A quality preset must be selected.";
    } else if (color.iccProfile.empty()) {
        selected.missing = "An ink preset must be selected.";
    }
    return selected;
}

}  // namespace vesk::engine
