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

// A quality the driver comes with: a system preset of the quality kind. Ids are unique across
// the catalogue, so "system:<id>" names one quality whatever the printer.
struct BuiltInQuality {
    std::string id;
    std::string name;
    std::string resolution;
    std::string dither;
    std::string weave;
    double feather = 1.0;
    // "Bidirectional" or "Unidirectional".
    std::string direction;
};

// Feather values from here up leave feathering off.
inline constexpr double kFeatherOff = 0.999;

// What a printer channel may be fed with.
inline constexpr std::string_view kChannelInks[] = {"C", "M", "Y", "K", "W", "Off"};
bool isChannelInk(std::string_view ink);

struct DriverProfile {
    std::string id;
    std::string name;
    // "custom" is reached over raw TCP; "vesk_original" offers maintenance functions.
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
    // The ink each channel gets on a new printer, in channel order.
    std::vector<std::string> defaultMapping;
    // 1-based numbers of the channels whose ink may be changed; every other channel keeps its
    // default.
    std::vector<int32_t> editableChannels;
    // Case-insensitive patterns ('*' and '?') of the make-and-model texts of the printer queues
    // this driver serves.
    std::vector<std::string> queueModels;
    std::vector<BuiltInQuality> qualities;
    std::string defaultQuality;

    const DriverResolution* resolution(std::string_view id) const;
    const BuiltInQuality* quality(std::string_view id) const;
    bool channelEditable(int32_t number) const;
    bool servesModel(std::string_view makeAndModel) const;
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
    // The built-in quality with this id and its driver; null when none has it.
    const BuiltInQuality* quality(std::string_view id,
                                  const DriverProfile** driver = nullptr) const;
    // The first driver that serves a queue of this make and model; null when none does.
    const DriverProfile* profileForModel(std::string_view makeAndModel) const;

private:
    DriverCatalog() = default;

    std::vector<DriverProfile> _profiles;
    size_t _defaultIndex = 0;
};

}  // namespace vesk::engine
