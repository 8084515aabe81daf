// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "settings/page_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <vector>

#include "abi/rip_setting_choices.h"
#include "output/stream/prn_format.h"
#include "settings/driver_catalog.h"
#include "settings/page_settings_toml.h"
#include "text/engine_text.h"

namespace vesk::engine {

namespace {

// Copied as handed in: invalidReason() names a text slot that is not UTF-8.
std::string readSlot(const char* text) {
    return text == nullptr ? std::string() : std::string(text);
}
// The application promises 1 or 0, but any other byte must still read as set rather than be
// loaded as an invalid bool.
bool readSlot(const bool& flag) {
    unsigned char byte = 0;
    std::memcpy(&byte, &flag, 1);
    return byte != 0;
}
// An exact match, so integer slots do not convert to the double overload.
int32_t readSlot(int32_t value) {
    return value;
}
double readSlot(double value) {
    return value;
}

// The copy belongs to whoever holds the native struct. This plain overload beats the template
// below for std::string, so texts are duplicated while numbers and flags pass through by value.
char* writeSlot(const std::string& text) {
    return copyText(text);
}
template <typename T>
T writeSlot(T value) {
    return value;
}

// A text slot holds at most a path's length.
constexpr std::size_t kMaxTextBytes = 4096;

// Gives every refusal the same form, for example: Invalid print settings: "gamma" must be a finite
// number.
std::string refusal(std::string_view field, const std::string& reason) {
    return "Invalid print settings: \"" + std::string(field) + "\" " + reason + ".";
}

// What every field of its kind must be: a finite number, a short UTF-8 text.
std::string kindReason(std::string_view field, double value) {
    return std::isfinite(value) ? std::string() : refusal(field, "must be a finite number");
}
// Length is checked first, so an overlong text is refused without being scanned for UTF-8. The
// limit counts bytes, not characters.
std::string kindReason(std::string_view field, const std::string& text) {
    if (text.size() > kMaxTextBytes) {
        return refusal(field,
                       "must not be longer than " + std::to_string(kMaxTextBytes) + " bytes");
    }
    return isValidUtf8(text) ? std::string() : refusal(field, "must be valid UTF-8");
}
// Catches the integers and flags, which have no kind rule. As an exact match it wins over
// converting them to the double overload.
template <typename T>
std::string kindReason(std::string_view, const T&) {
    return {};
}

// Matching is exact and case-sensitive. A refused unitSystem reads: must be one of "metric",
// "imperial".
std::string oneOf(std::string_view field, const std::string& value,
                  std::initializer_list<std::string_view> allowed) {
    if (std::find(allowed.begin(), allowed.end(), value) != allowed.end()) {
        return {};
    }
    std::string list;
    for (std::string_view entry : allowed) {
        list += (list.empty() ? "\"" : ", \"") + std::string(entry) + "\"";
    }
    return refusal(field, "must be one of " + list);
}

// The bounds column of the field list, which only numbers have.
template <typename T>
std::string boundsReason(std::string_view field, const T& value, const RipFieldBounds& bounds) {
    // Decided at compile time, so holds() is not instantiated for texts and flags; they yield an
    // empty reason whatever their bounds entry says.
    if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, double>) {
        if (!bounds.holds(value)) {
            return refusal(field, "must be " + rangeText(bounds));
        }
    }
    return {};
}

std::string nonNegative(std::string_view field, double value) {
    return value >= 0 ? std::string() : refusal(field, "must not be negative");
}

// A length on the page: no longer than a print may describe.
std::string length(std::string_view field, double value) {
    // Written as the accepted range, so a NaN fails both comparisons and is refused rather than
    // slipping through.
    if (value >= 0 && value <= prn::kMaxPageMM) {
        return {};
    }
    // The cast to a whole number keeps std::to_string from printing six decimals.
    return refusal(field, "must be from 0 to " +
                              std::to_string(static_cast<std::int64_t>(prn::kMaxPageMM)) + " mm");
}

// The caller has already built every reason in the list; this only picks the first that is not
// empty, so list order decides which problem is reported.
std::string firstReason(std::initializer_list<std::string> reasons) {
    const auto found = std::find_if(reasons.begin(), reasons.end(),
                                    [](const std::string& why) { return !why.empty(); });
    return found != reasons.end() ? *found : std::string();
}

// The repeated layout reaches past the page on an axis (only an "array" can; "fill" takes
// what fits and "single" is kept on the page by the application).
bool overflows(const PageSettings& s, double page, double offset, double cell, int32_t count) {
    // A page size of zero or less gives nothing to compare with, so it counts as no overflow.
    if (s.layoutRepeatMode != rip_choice::kArray || page <= 0) {
        return false;
    }
    // Absorbs binary rounding, where a layout that fills the page exactly can sum to slightly more
    // than its size.
    constexpr double kToleranceMM = 1e-6;
    // There is one gap fewer than there are cells. With offset 10, cell 20 and spacing 2, four
    // cells use 10 + 80 + 6 = 96 and fit a page of 100; five use 10 + 100 + 8 = 118 and do not.
    const double used = offset + count * cell + (count - 1) * s.layoutArraySpacingMM;
    return used > page + kToleranceMM;
}

// The mapping names the ink of each printer channel, in channel order.
std::string channelWarning(const std::string& mapping, const DriverProfile& profile) {
    const std::vector<std::string> inks = splitEntries(mapping);
    if (inks.empty()) {
        return {};
    }
    // The count is compared before the names, so a mapping wrong in both ways reports the count.
    // An empty mapping has already returned without a warning.
    if (inks.size() != profile.channels.size()) {
        return "The channel mapping names " + std::to_string(inks.size()) +
               " channels; the printer has " + std::to_string(profile.channels.size()) + ".";
    }
    for (const std::string& ink : inks) {
        if (!isChannelInk(ink)) {
            return "The channel mapping names an unknown ink: \"" + ink + "\".";
        }
    }
    return {};
}

template <typename T>
void readToml(const toml::table& table, std::string_view key, T& field) {
    // A missing key leaves the field as the caller initialized it, which is how files lacking a
    // key still load with its default.
    const toml::node* node = table.get(key);
    if (node == nullptr) {
        return;
    }
    std::optional<T> value;
    if constexpr (std::is_same_v<T, int32_t>) {
        // TOML integers are 64-bit, so the value is read wide and range-checked before narrowing.
        // Without the check 4294967296 would be cast to 0; here it leaves the optional empty and
        // ends in the exception below.
        const std::optional<int64_t> wide = node->value_exact<int64_t>();
        if (wide && *wide >= std::numeric_limits<int32_t>::min() &&
            *wide <= std::numeric_limits<int32_t>::max()) {
            value = static_cast<int32_t>(*wide);
        }
    } else if constexpr (std::is_same_v<T, double>) {
        value = node->value<double>();  // whole numbers are numbers too
    } else {
        // No conversion for flags and texts: an integer 1 is not accepted for a flag.
        value = node->value_exact<T>();
    }
    if (!value) {
        throw std::runtime_error("Print settings: \"" + std::string(key) +
                                 "\" has the wrong type.");
    }
    field = *value;
}

}  // namespace

// The field list expands to one assignment per field, so a field added to the list is copied here
// without further edits. Overload resolution on the slot's type picks the matching readSlot.
PageSettings readPageSettings(const RipPrintSettings& native) {
    PageSettings settings;
#define RIP_PRINT_SETTING(kind, name, offset, app, init, bounds, proof) \
    settings.name = readSlot(native.name);
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING
    return settings;
}

// Text pointers already in the struct are overwritten without being freed, so pass one that does
// not own any text.
void writePageSettings(const PageSettings& settings, RipPrintSettings& native) {
#define RIP_PRINT_SETTING(kind, name, offset, app, init, bounds, proof) \
    native.name = writeSlot(settings.name);
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING
}

// Checks run in stages and the first failure wins: the kind of every field, then the fixed
// choices, the listed bounds, and last the page lengths. Running the kind stage first means the
// later number checks see finite values. The driver name is not looked up here, since no catalogue
// is at hand.
std::string invalidReason(const PageSettings& s) {
#define RIP_PRINT_SETTING(kind, name, offset, app, init, bounds, proof) \
    if (std::string why = kindReason(#name, s.name); !why.empty()) {    \
        return why;                                                     \
    }
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING
    if (std::string why = firstReason({
            oneOf("bidirectionalPrinting", s.bidirectionalPrinting,
                  {rip_choice::kBidirectional, rip_choice::kUnidirectional}),
            oneOf("whitePlateMode", s.whitePlateMode,
                  {rip_choice::kFillAll, rip_choice::kAnyColoredPixel,
                   rip_choice::kGradientNegative, rip_choice::kGradientPositive}),
            oneOf("renderingIntent", s.renderingIntent,
                  {"perceptual", "relative_colorimetric", "saturation", "absolute_colorimetric"}),
            oneOf("unitSystem", s.unitSystem, {"metric", "imperial"}),
            oneOf("layoutRepeatMode", s.layoutRepeatMode,
                  {rip_choice::kSingle, rip_choice::kArray, rip_choice::kFill}),
            oneOf("previewPlane", s.previewPlane,
                  {rip_choice::kColorPlane, rip_choice::kWhitePlane}),
            oneOf("layerOrder", s.layerOrder,
                  {rip_choice::kWhiteOverColor, rip_choice::kWhiteUnderColor}),
            oneOf("printContentMode", s.printContentMode,
                  {rip_choice::kWhiteAndColor, rip_choice::kWhiteOnly, rip_choice::kColorOnly}),
        });
        !why.empty()) {
        return why;
    }
// boundsReason ignores bounds on texts and flags, so the assertion stops the build if the list
// gives them any, instead of letting the limit go unenforced.
#define RIP_PRINT_SETTING(kind, name, offset, app, init, bounds, proof)                        \
    static_assert(!rip_field_bounds::name.bounded ||                                           \
                      std::is_same_v<page_setting::kind, int32_t> ||                           \
                      std::is_same_v<page_setting::kind, double>,                              \
                  "only a number has bounds: " #name);                                         \
    if (std::string why = boundsReason(#name, s.name, rip_field_bounds::name); !why.empty()) { \
        return why;                                                                            \
    }
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING
    // Zero passes all of these, so a page without a size is accepted; overflows() relies on that
    // reading.
    return firstReason({
        nonNegative("imageSourceAspectRatio", s.imageSourceAspectRatio),
        length("pageWidthMM", s.pageWidthMM),
        length("pageHeightMM", s.pageHeightMM),
        length("imageXMM", s.imageXMM),
        length("imageYMM", s.imageYMM),
        length("imageWidthMM", s.imageWidthMM),
        length("imageHeightMM", s.imageHeightMM),
        length("layoutArraySpacingMM", s.layoutArraySpacingMM),
    });
}

std::string rangeText(const RipFieldBounds& bounds) {
    const auto number = [](double value) {
        char text[32];
        // Fifteen significant digits print 0.1 as 0.1 and 2 as 2, where seventeen would show
        // rounding noise. Sign, digits, point and exponent fit well within the 32 bytes.
        std::snprintf(text, sizeof text, "%.15g", value);
        return std::string(text);
    };
    return "from " + number(bounds.lo) + " to " + number(bounds.hi);
}

// An unknown or empty driver name falls back to the default rather than failing. The result refers
// to the profile itself, not a copy, so the catalogue must outlive its use.
const DriverProfile& profileInUse(const PageSettings& settings, const DriverCatalog& catalog) {
    const DriverProfile* named = catalog.profile(settings.printerDriver);
    return named != nullptr ? *named : catalog.defaultProfile();
}

// Works on its own copy and returns it; the caller's record is untouched. The steps before the
// catalogue check need nothing but the settings, those after it depend on the driver profile.
PageSettings withEngineFields(PageSettings s, const DriverCatalog* catalog) {
    // Automatic mirroring applies only when white and color are both printed: white over color
    // mirrors, white under color does not. With white only or color only, or with the automatic
    // switched off, the operator's own mirror flag decides.
    s.effectiveMirrorHorizontal =
        s.autoMirrorByLayerOrder && s.printContentMode == rip_choice::kWhiteAndColor
            ? s.layerOrder == rip_choice::kWhiteOverColor
            : s.imageMirrorHorizontal;
    // Columns are measured against the width and rows against the height, with the same spacing on
    // both axes. One axis too long is enough.
    s.layoutRepeatOverflow =
        overflows(s, s.pageWidthMM, s.imageXMM, s.imageWidthMM, s.layoutArrayColumns) ||
        overflows(s, s.pageHeightMM, s.imageYMM, s.imageHeightMM, s.layoutArrayRows);
    // Provisional: replaced below if the driver does not offer this order.
    s.effectiveLayerOrder = s.layerOrder;
    // The profile chosen (by the ink's calibration or the operator), which every door into the
    // settings has checked; never one named as in use by the settings themselves.
    s.effectiveCmykProfilePath = s.cmykProfilePath;
    if (catalog == nullptr) {
        return s;
    }
    const DriverProfile& profile = profileInUse(s, *catalog);
    s.driverProfileId = profile.id;
    const bool layerOrderOffered =
        std::any_of(profile.layerOrders.begin(), profile.layerOrders.end(),
                    [&](const CatalogOption& option) { return option.value == s.layerOrder; });
    // The requested order stays in layerOrder and only the effective one changes, so choosing a
    // driver that offers it brings it back. The profile must list at least one order, as front()
    // needs an element.
    if (!layerOrderOffered) {
        s.effectiveLayerOrder = profile.layerOrders.front().value;
    }
    s.channelMappingWarning = channelWarning(s.channelMapping, profile);
    // The print geometry is only known once the driver's resolution is chosen; until then the
    // facts stay as they were carried.
    if (const DriverResolution* mode = profile.resolution(s.resolution)) {
        s.printNozzles = mode->nozzles;
        s.printEffectiveNozzles = mode->effectiveNozzles;
        s.printNozzleSeparation = mode->nozzleSeparation;
        s.printBaseSeparation = mode->baseSeparation;
        s.physicalDpiX = mode->physicalDpiX;
        s.physicalDpiY = mode->physicalDpiY;
        s.printedDpiX = mode->printedDpiX;
        s.printedDpiY = mode->printedDpiY;
        s.baseDpiX = mode->baseDpiX;
        // The channel count comes from the profile rather than the resolution, but it is refreshed
        // only together with the other printer facts.
        s.printChannelCount = static_cast<int32_t>(profile.channels.size());
    }
    return s;
}

// Field names double as the TOML keys. Renaming a field in the list therefore changes the file
// format, and values stored under the old name would read back as defaults.
toml::table toToml(const PageSettings& settings) {
    toml::table table;
#define RIP_PRINT_SETTING(kind, name, offset, app, init, bounds, proof) \
    table.insert(#name, settings.name);
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING
    return table;
}

// Only keys from the field list are looked up, so unknown keys in the table are ignored.
PageSettings pageSettingsFromToml(const toml::table& table) {
    PageSettings settings;
#define RIP_PRINT_SETTING(kind, name, offset, app, init, bounds, proof) \
    readToml(table, #name, settings.name);
#include "abi/rip_print_settings_fields.inc"
#undef RIP_PRINT_SETTING
    return settings;
}

}  // namespace vesk::engine
