// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::engine {

// One selectable value of a catalogue list, with the number the interface carries beside it
// (an input slot's widest page in millimetres; 0 elsewhere).
struct CatalogOption {
    std::string value;
    std::string label;
    double number = 0;
};

// A print mode of a driver: the geometry reported as printer facts and the options offered.
struct DriverResolution {
    std::string id;
    std::string label;
    int32_t physicalDpiX = 0;
    int32_t physicalDpiY = 0;
    int32_t printedDpiX = 0;
    int32_t printedDpiY = 0;
    int32_t baseDpiX = 0;
    int32_t nozzles = 0;
    int32_t effectiveNozzles = 0;
    int32_t nozzleSeparation = 0;
    int32_t baseSeparation = 0;
    bool featherSupported = false;
    std::vector<double> dropSizesPl;
    std::vector<CatalogOption> inputSlots;
    std::vector<CatalogOption> dithers;
    std::vector<CatalogOption> weaves;
    std::vector<CatalogOption> directions;
};

struct DriverProfile {
    std::string id;
    std::string name;
    // "custom" is reached over raw TCP; "epson_original" offers maintenance functions.
    std::string printerClass;
    std::string connection;
    int32_t defaultTcpPort = 0;
    std::vector<std::string> channels;
    std::vector<std::string> maintenance;
    double defaultPageWidthMM = 0;
    double defaultPageHeightMM = 0;
    double maxPageWidthMM = 0;
    std::vector<CatalogOption> layerOrders;
    std::vector<DriverResolution> resolutions;

    const DriverResolution* resolution(std::string_view id) const;
};

// The driver catalogue of the resource root (catalog.toml), checked as a whole when read.
class DriverCatalog {
public:
    // Lists longer than this cannot cross the engine interface.
    static constexpr size_t kMaxListLength = 256;

    // Throws std::runtime_error naming the file, the place and what is wrong.
    static DriverCatalog load(const std::filesystem::path& file);
    static DriverCatalog parse(std::string_view text, std::string_view source);

    const std::vector<DriverProfile>& profiles() const { return _profiles; }
    // Null when no profile has this id.
    const DriverProfile* profile(std::string_view id) const;
    const DriverProfile& defaultProfile() const { return _profiles[_defaultIndex]; }

private:
    DriverCatalog() = default;

    std::vector<DriverProfile> _profiles;
    size_t _defaultIndex = 0;
};

}  // namespace vesk::engine
