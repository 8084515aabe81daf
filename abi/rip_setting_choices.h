// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The values a choice setting of RipPrintSettings (and of a printer preset) may hold, and the other
// codes the C interface carries as words, named once. The engine compares them with its
// std::string settings and the application with its QString record, so a misspelt value is a
// compile error rather than a setting that silently never matches. The texts are the ones stored
// in files and carried over the C interface.
#pragma once

#include <string_view>

namespace rip_choice {

// layoutRepeatMode
inline constexpr char kSingle[] = "single";
inline constexpr char kArray[] = "array";
inline constexpr char kFill[] = "fill";

// printContentMode
inline constexpr char kWhiteAndColor[] = "WhiteAndColor";
inline constexpr char kWhiteOnly[] = "WhiteOnly";
inline constexpr char kColorOnly[] = "ColorOnly";

// whitePlateMode (a printer preset's white mode)
inline constexpr char kAnyColoredPixel[] = "AnyColoredPixel";
inline constexpr char kFillAll[] = "FillAll";
inline constexpr char kGradientNegative[] = "GradientNegative";
inline constexpr char kGradientPositive[] = "GradientPositive";

// layerOrder and effectiveLayerOrder
inline constexpr char kWhiteOverColor[] = "WhiteOverColor";
inline constexpr char kWhiteUnderColor[] = "WhiteUnderColor";

// bidirectionalPrinting, a quality preset's direction and a resolution's directions
inline constexpr char kBidirectional[] = "Bidirectional";
inline constexpr char kUnidirectional[] = "Unidirectional";

constexpr const char* printDirection(bool bidirectional) {
    return bidirectional ? kBidirectional : kUnidirectional;
}

// previewPlane, the soft-proof plane asked of the engine, and a print stream's plate
inline constexpr char kColorPlane[] = "color";
inline constexpr char kWhitePlane[] = "white";

// Maintenance actions: a driver's list and rip_controller_run_maintenance name them,
// rip_controller_maintenance_actions answers the set of their bits.
inline constexpr char kNozzleCheck[] = "nozzle_check";
inline constexpr char kHeadCleaning[] = "head_cleaning";
inline constexpr char kPowerCleaning[] = "power_cleaning";
inline constexpr int kNozzleCheckBit = 1;
inline constexpr int kHeadCleaningBit = 2;
inline constexpr int kPowerCleaningBit = 4;

struct MaintenanceChoice {
    int bit;
    const char* name;
};
// In the order the maintenance page lists them.
inline constexpr MaintenanceChoice kMaintenanceActions[] = {
    {kNozzleCheckBit, kNozzleCheck},
    {kHeadCleaningBit, kHeadCleaning},
    {kPowerCleaningBit, kPowerCleaning},
};

// The bit of the action of that name, 0 for none.
constexpr int maintenanceBit(std::string_view name) {
    for (const MaintenanceChoice& action : kMaintenanceActions) {
        if (name == action.name) {
            return action.bit;
        }
    }
    return 0;
}

// The name of the action of that bit, "" for none.
constexpr const char* maintenanceName(int bit) {
    for (const MaintenanceChoice& action : kMaintenanceActions) {
        if (bit == action.bit) {
            return action.name;
        }
    }
    return "";
}

}  // namespace rip_choice
