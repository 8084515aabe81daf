// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "presets/preset_checks.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <set>
#include <string_view>
#include <utility>

#include "abi/rip_setting_choices.h"
#include "settings/driver_catalog.h"
#include "settings/page_settings.h"
#include "text/engine_text.h"

namespace vesk::engine {

namespace {

// Checks ink, quality and printer presets and answers with a sentence about the first problem
// found, or an empty string when there is none. No state is kept: the results follow from the
// preset, the driver or catalogue passed in, fixed bounds and, for ICC profiles, a test the caller
// supplies. Each of the three preset checks starts with the name and then goes through the fields
// in a fixed order, so a preset with several problems reports them one at a time. The stricter
// newNameProblem is not part of these checks and has to be called separately.
constexpr size_t kMaxNameLength = 200;
// Compared with size(), so this counts bytes, not characters.
constexpr size_t kMaxTextLength = 1024;
constexpr size_t kMaxCalibrations = DriverCatalog::kMaxListLength;

bool oneOf(std::string_view value, std::initializer_list<std::string_view> allowed) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// The match is exact, case included, and an empty option list offers nothing.
bool offers(const std::vector<CatalogOption>& options, std::string_view value) {
    return std::any_of(options.begin(), options.end(),
                       [&](const CatalogOption& option) { return option.value == value; });
}

// Both ends are allowed; NaN and infinities are refused.
bool within(double value, double lo, double hi) {
    return std::isfinite(value) && value >= lo && value <= hi;
}

// Names are shown in lists and menus: one line of printable text.
std::string nameProblem(const std::string& name, std::string_view what) {
    // Trimming serves just to find a name of nothing but blanks. The checks below look at the name
    // as given, so blanks around it count towards its length and a trailing line break is a
    // control character.
    const std::string shown = trimmed(name);
    if (shown.empty()) {
        return "The " + std::string(what) + " name is empty.";
    }
    if (!isValidUtf8(name)) {
        return "The " + std::string(what) + " name is not UTF-8.";
    }
    // Counted in bytes: 101 two-byte letters make 202 and are refused, while 200 plain ASCII
    // letters pass.
    if (name.size() > kMaxNameLength) {
        return "The " + std::string(what) + " name is longer than " +
               std::to_string(kMaxNameLength) + " bytes.";
    }
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and accented
    // letters would count as control characters. 0x7f is DEL.
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
        return "The " + std::string(what) + " name holds a control character.";
    }
    return {};
}

std::string calibrationProblem(const InkCalibration& row, const DriverCatalog& catalog,
                               const IccKnown& iccKnown) {
    // The driver is looked up first because the resolutions a row may name are those of its own
    // driver.
    const DriverProfile* driver = catalog.profile(row.driverId);
    if (driver == nullptr) {
        return "Ink calibration names an unknown driver: " + inQuotes(row.driverId) + ".";
    }
    if (driver->resolution(row.resolution) == nullptr) {
        return "Ink calibration names a resolution " + inQuotes(driver->name) +
               " does not offer: " + inQuotes(row.resolution) + ".";
    }
    if (!oneOf(row.renderingIntent,
               {"perceptual", "relative_colorimetric", "saturation", "absolute_colorimetric"})) {
        return "Ink calibration rendering intent is invalid.";
    }
    namespace bounds = rip_draft_bounds::calibration;
    // One declaration makes two tables of the same unnamed type, each pairing a value with its
    // bounds and the word for the message. They are separate because a density message states the
    // allowed range and a tone message does not. A new field needs a row in one of them to be
    // checked.
    const struct {
        const char* what;
        double value;
        RipFieldBounds bounds;
    } densities[] =
        {
            {"colour", row.colorDensity, bounds::colorDensity},
            {"white", row.whiteDensity, bounds::whiteDensity},
            {"cyan", row.cyanDensity, bounds::cyanDensity},
            {"magenta", row.magentaDensity, bounds::magentaDensity},
            {"yellow", row.yellowDensity, bounds::yellowDensity},
            {"black", row.blackDensity, bounds::blackDensity},
        },
      tones[] = {
          {"brightness", row.brightness, bounds::brightness},
          {"contrast", row.contrast, bounds::contrast},
          {"saturation", row.saturation, bounds::saturation},
          {"gamma", row.gamma, bounds::gamma},
      };
    for (const auto& density : densities) {
        if (!density.bounds.holds(density.value)) {
            return std::string("Ink calibration ") + density.what + " density must be " +
                   rangeText(density.bounds) + ".";
        }
    }
    for (const auto& tone : tones) {
        if (!tone.bounds.holds(tone.value)) {
            return std::string("Ink calibration ") + tone.what + " is out of range.";
        }
    }
    // The caller decides which paths are good, an empty one included; this function does not open
    // the file.
    if (!iccKnown(row.iccPath)) {
        return "Selected Printer output ICC profile cannot be read or is invalid: " + row.iccPath;
    }
    return {};
}

}  // namespace

std::string trimmed(const std::string& text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    const auto first = std::find_if_not(text.begin(), text.end(), blank);
    // base() turns the reverse position into the one just past the last character to keep, so " a
    // b " gives "a b". For text that is all blanks, first is the end and last the beginning, hence
    // the comparison below.
    const auto last = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    return first < last ? std::string(first, last) : std::string();
}

bool validTcpEndpoint(const std::string& host, int32_t port) {
    // Ports run from 1 to 65535, so an unset port of 0 is refused, and a full domain name has at
    // most 253 characters. The host is not looked up: one that passes may still not exist.
    if (port < 1 || port > 65535 || host.empty() || host.size() > 253 || host != trimmed(host)) {
        return false;
    }
    // A name or an IPv4/IPv6 literal; nothing that could smuggle a path or an option in.
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
    });
}

std::string newNameProblem(const std::string& name, std::string_view what) {
    // In valid UTF-8 the C1 controls are C2 80..9F, the line and paragraph separators
    // E2 80 A8 and E2 80 A9.
    const auto at = [&](size_t i) { return i < name.size() ? uint8_t(name[i]) : uint8_t(0); };
    for (size_t i = 0; i < name.size(); ++i) {
        // In valid UTF-8 the bytes C2 and E2 only start a character, so going byte by byte cannot
        // match across two characters. C2 85, a next-line control, is refused; C2 A0, a no-break
        // space, passes. Controls below 0x20 are left to nameProblem.
        if ((at(i) == 0xc2 && at(i + 1) >= 0x80 && at(i + 1) <= 0x9f) ||
            (at(i) == 0xe2 && at(i + 1) == 0x80 && (at(i + 2) == 0xa8 || at(i + 2) == 0xa9))) {
            return "The " + std::string(what) + " name holds a control character.";
        }
    }
    return {};
}

std::string inkProblem(const InkPreset& ink, const DriverCatalog& catalog,
                       const IccKnown& iccKnown) {
    if (std::string why = nameProblem(ink.name, "ink"); !why.empty()) {
        return why;
    }
    // The brand must hold more than blanks, while the ink type may be empty and has just its
    // length checked.
    if (trimmed(ink.brand).empty()) {
        return "The ink brand is empty.";
    }
    if (ink.brand.size() > kMaxTextLength || ink.inkType.size() > kMaxTextLength) {
        return "The ink text is too long.";
    }
    if (!rip_draft_bounds::ink::whiteChokeMM.holds(ink.whiteChokeMM)) {
        return "The white choke must be " + rangeText(rip_draft_bounds::ink::whiteChokeMM) + " mm.";
    }
    if (ink.calibrations.size() > kMaxCalibrations) {
        return "The ink has more than " + std::to_string(kMaxCalibrations) + " calibration rows.";
    }
    // One row is allowed for each pair of driver and resolution, so that a lookup by the pair has
    // one answer. The same resolution under another driver is a different pair.
    std::set<std::pair<std::string, std::string>> seen;
    for (const InkCalibration& row : ink.calibrations) {
        if (std::string why = calibrationProblem(row, catalog, iccKnown); !why.empty()) {
            return why;
        }
        // emplace reports false when the pair is already there. The row has passed its own check
        // by then, so a faulty duplicate is reported for its fault first.
        if (!seen.emplace(row.driverId, row.resolution).second) {
            return "Ink calibration for " + inQuotes(row.driverId) + " at " +
                   inQuotes(row.resolution) + " is listed twice.";
        }
    }
    return {};
}

std::string qualityProblem(const QualityPreset& quality, const DriverProfile& driver) {
    if (std::string why = nameProblem(quality.name, "quality"); !why.empty()) {
        return why;
    }
    // Dithers, weaves, directions and feathering belong to the resolution, so the mode has to be
    // found first, and a dither accepted at one resolution can be refused at another.
    const DriverResolution* mode = driver.resolution(quality.resolution);
    if (mode == nullptr) {
        return inQuotes(driver.name) + " does not offer the resolution " +
               inQuotes(quality.resolution) + ".";
    }
    if (!offers(mode->dithers, quality.dither)) {
        return "The dither " + inQuotes(quality.dither) + " is not offered at " + mode->id + ".";
    }
    if (!offers(mode->weaves, quality.weave)) {
        return "The weave " + inQuotes(quality.weave) + " is not offered at " + mode->id + ".";
    }
    // The preset holds a yes or no; the catalogue lists directions as text, so it is translated
    // before the comparison.
    const char* direction = rip_choice::printDirection(quality.bidirectional);
    if (!offers(mode->directions, direction)) {
        return std::string("The direction \"") + direction + "\" is not offered at " + mode->id +
               ".";
    }
    if (!rip_draft_bounds::quality::feather.holds(quality.feather)) {
        return "The feather value must be " + rangeText(rip_draft_bounds::quality::feather) + ".";
    }
    // Values below kFeatherOff ask for feathering. kFeatherOff itself passes on a mode without it,
    // so such a mode can still be used.
    if (quality.feather < kFeatherOff && !mode->featherSupported) {
        return "Feathering is not offered at " + mode->id + ".";
    }
    return {};
}

std::string printerProblem(const PrinterPreset& printer, const DriverProfile& driver) {
    if (std::string why = nameProblem(printer.name, "printer"); !why.empty()) {
        return why;
    }
    const std::vector<std::string>& mapping = printer.channelMapping;
    // The loop below uses one index for the mapping, the channels and the default mapping, so the
    // lengths must agree before it starts.
    if (mapping.size() != driver.channels.size()) {
        return "The channel mapping names " + std::to_string(mapping.size()) +
               " channels; the printer has " + std::to_string(driver.channels.size()) + ".";
    }
    for (size_t i = 0; i < mapping.size(); ++i) {
        if (!isChannelInk(mapping[i])) {
            return "The channel mapping names an unknown ink: " + inQuotes(mapping[i]) + ".";
        }
        // Channels are numbered from 1 for the driver and in messages: mapping[0] belongs to
        // channel 1.
        const auto number = static_cast<int32_t>(i + 1);
        // A locked channel may be listed, but just with the driver's own ink.
        if (!driver.channelEditable(number) && mapping[i] != driver.defaultMapping[i]) {
            return "Channel " + std::to_string(number) + " (" + driver.channels[i] +
                   ") is locked to " + inQuotes(driver.defaultMapping[i]) + ".";
        }
    }
    if (driver.quality(printer.defaultQualityId) == nullptr) {
        return "Unknown default quality: " + inQuotes(printer.defaultQualityId) + ".";
    }
    // The lower limit of 1e-9 makes the default sides greater than zero, while the largest width
    // may be 0. The upper limit is 1e5 mm, or 100 m.
    if (!within(printer.defaultPageWidthMM, 1e-9, 1e5) ||
        !within(printer.defaultPageHeightMM, 1e-9, 1e5) ||
        !within(printer.maxPageWidthMM, 0, 1e5)) {
        return "The default page size is invalid.";
    }
    // It is enough that one of the driver's resolutions offers the slot; it is not matched against
    // the preferred resolution. An empty slot passes, even on a driver that lists none.
    const bool slotOffered = std::any_of(
        driver.resolutions.begin(), driver.resolutions.end(),
        [&](const DriverResolution& mode) { return offers(mode.inputSlots, printer.inputSlot); });
    if (!printer.inputSlot.empty() && !slotOffered) {
        return "The selected input slot is not supported by this printer.";
    }
    if (!oneOf(printer.whiteMode, {rip_choice::kAnyColoredPixel, rip_choice::kFillAll,
                                   rip_choice::kGradientNegative, rip_choice::kGradientPositive})) {
        return "Unknown white mode: " + inQuotes(printer.whiteMode) + ".";
    }
    namespace bounds = rip_draft_bounds::printer;
    if (!bounds::whiteBackgroundThreshold.holds(printer.whiteBackgroundThreshold)) {
        return "The white background threshold must be " +
               rangeText(bounds::whiteBackgroundThreshold) + ".";
    }
    if (!bounds::autoHeadCleanWhiteAreaMM2.holds(printer.autoHeadCleanWhiteAreaMM2)) {
        return "The automatic head cleaning area must be " +
               rangeText(bounds::autoHeadCleanWhiteAreaMM2) + " mm².";
    }
    if (!offers(driver.layerOrders, printer.layerOrder)) {
        return inQuotes(driver.name) + " does not offer the layer order " +
               inQuotes(printer.layerOrder) + ".";
    }
    // No preferred resolution is a valid choice; one that is named must exist on the driver.
    if (!printer.preferredResolution.empty() &&
        driver.resolution(printer.preferredResolution) == nullptr) {
        return inQuotes(driver.name) + " does not offer the resolution " +
               inQuotes(printer.preferredResolution) + ".";
    }
    if (printer.mediaType.size() > kMaxTextLength || printer.extraOption.size() > kMaxTextLength) {
        return "A printer text is too long.";
    }
    // Host and port are checked just for drivers reached over raw TCP, so on other connections
    // these fields may be empty or left over.
    if (driver.connection == "raw_tcp" && !validTcpEndpoint(printer.tcpHost, printer.tcpPort)) {
        return "Printer TCP host or port is invalid.";
    }
    return {};
}

}  // namespace vesk::engine
