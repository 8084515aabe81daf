// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "abi/rip_setting_choices.h"
#include "presets/preset_ref.h"

namespace vesk::engine {

// How an ink is printed by one driver at one resolution.
struct InkCalibration {
    std::string driverId;
    std::string resolution;
    // A profile of the ICC library (built in or a managed copy).
    std::string iccPath;
    double colorDensity = 1.0;
    double whiteDensity = 1.0;
    double cyanDensity = 1.0;
    double magentaDensity = 1.0;
    double yellowDensity = 1.0;
    double blackDensity = 1.0;
    double brightness = 1.0;
    double contrast = 1.0;
    double saturation = 1.0;
    double gamma = 1.0;
    std::string renderingIntent = "perceptual";
    bool blackPointCompensation = true;

    bool operator==(const InkCalibration&) const = default;
};

struct InkPreset {
    PresetRef ref;
    std::string name;
    // The preset this one was saved from; "" when none.
    std::string sourceRef;
    std::string brand;
    std::string inkType;
    double whiteChokeMM = 0.3;
    std::vector<InkCalibration> calibrations;

    // Null when the ink has no row for the driver at that resolution.
    const InkCalibration* calibration(std::string_view driverId, std::string_view resolution) const;
    bool servesDriver(std::string_view driverId) const;
};

struct QualityPreset {
    PresetRef ref;
    std::string name;
    std::string sourceRef;
    // The user printer that owns a user quality, as a reference; built-in qualities belong to
    // their driver and have none.
    std::string ownerRef;
    std::string resolution;
    std::string dither;
    std::string weave;
    double feather = 1.0;
    bool bidirectional = true;
};

// Where a print of a printer goes: its physical output (queue or TCP endpoint) or a file.
enum class OutputTarget : int32_t { physicalQueue = 0, printToFile = 1 };

// A user printer: a driver profile with the operator's channel mapping, connection and defaults.
struct PrinterPreset {
    PresetRef ref;
    std::string name;
    std::string sourceRef;
    std::string driverId;
    // The discovered queue the printer prints to ("cups://…", "bonjour://…"); "" for a printer
    // reached over raw TCP.
    std::string queueId;
    std::string tcpHost;
    int32_t tcpPort = 0;
    // The ink of each channel, in channel order.
    std::vector<std::string> channelMapping;
    // A built-in quality of the driver.
    std::string defaultQualityId;
    double defaultPageWidthMM = 0;
    double defaultPageHeightMM = 0;
    double maxPageWidthMM = 0;
    std::string inputSlot;
    std::string mediaType = "Plain";
    std::string extraOption = "None";
    std::string whiteMode = rip_choice::kAnyColoredPixel;
    bool mirrorHorizontal = false;
    bool removeWhiteBackground = true;
    int32_t whiteBackgroundThreshold = 245;
    int32_t autoHeadCleanWhiteAreaMM2 = 1000000;
    std::string layerOrder = rip_choice::kWhiteOverColor;
    bool allowAutoMirrorByLayerOrder = false;
    std::string preferredResolution;
};

// One row of a preset list as the interface hands it out.
struct PresetRow {
    std::string ref;
    std::string name;
    std::string detail;
    std::string sourceRef;
    std::string ownerRef;
    PresetOrigin origin = PresetOrigin::system;
    bool compatible = true;
    std::string reason;
};

}  // namespace vesk::engine
