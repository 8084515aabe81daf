// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "settings/driver_catalog.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <optional>
#include <set>
#include <stdexcept>
#include <toml++/toml.h>
#include <tuple>

#include "abi/rip_setting_choices.h"

namespace vesk::engine {

namespace {

// Turns a TOML driver catalogue into DriverProfile values and answers lookups on them. load()
// reads the file and hands its text to parse(), which checks the format number, reads each driver
// through readProfile() and then resolves the default driver. The small readers fetch one key,
// check its type and range, and throw through fail() at the first problem, so a partly valid
// catalogue is not returned. Order matters within a driver: channels and resolutions are read
// before the defaults and qualities that refer to them. Lookups return pointers into the
// catalogue's own vectors, usable only while it lives.
constexpr int64_t kSupportedFormat = 1;

// Every failure names the file and line, so a broken catalogue can be mended from the message.
[[noreturn]] void fail(const toml::node& where, const std::string& what) {
    const toml::source_region& source = where.source();
    std::string place = source.path ? *source.path : std::string("catalog.toml");
    // Lines count from 1, so 0 means the node has no known position and the message carries just
    // the path; otherwise it reads like "catalog.toml:12: ...".
    if (source.begin.line > 0) {
        place += ":" + std::to_string(source.begin.line);
    }
    throw std::runtime_error(place + ": " + what);
}

const toml::node& member(const toml::table& table, std::string_view key) {
    const toml::node* node = table.get(key);
    if (node == nullptr) {
        // A missing key has no node of its own, so the error points at the table that should hold
        // it.
        fail(table, "\"" + std::string(key) + "\" is missing");
    }
    return *node;
}

bool oneOf(std::string_view value, std::initializer_list<std::string_view> allowed) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

// Identifiers end up in preset references and file names: no separators, no blanks.
bool isIdentifier(std::string_view text) {
    // The ranges are compared directly, so a letter outside ASCII fails whatever the locale;
    // "720x1440_v1.2" passes and "720 x 1440" does not.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '-' || c == '_' || c == '.';
    });
}

std::string text(const toml::table& table, std::string_view key) {
    const toml::node& node = member(table, key);
    // value_exact does not convert, so a bare 5 is refused here instead of becoming "5".
    const std::optional<std::string> value = node.value_exact<std::string>();
    if (!value || value->empty()) {
        fail(node, "\"" + std::string(key) + "\" must be a non-empty text");
    }
    return *value;
}

std::string identifier(const toml::table& table, std::string_view key) {
    std::string value = text(table, key);
    if (!isIdentifier(value)) {
        fail(member(table, key), "\"" + std::string(key) +
                                     "\" must use only letters, digits, "
                                     "'-', '_' and '.'");
    }
    return value;
}

// Both limits are inclusive and must fit int32_t. The check runs on the 64-bit value before the
// cast, so a number too large is refused instead of wrapping; a float such as 600.0 is refused as
// well.
int32_t integer(const toml::node& node, std::string_view key, int64_t lo, int64_t hi) {
    const std::optional<int64_t> value = node.value_exact<int64_t>();
    if (!value || *value < lo || *value > hi) {
        fail(node, "\"" + std::string(key) + "\" must be a whole number from " +
                       std::to_string(lo) + " to " + std::to_string(hi));
    }
    return static_cast<int32_t>(*value);
}

int32_t positive(const toml::table& table, std::string_view key) {
    return integer(member(table, key), key, 1, std::numeric_limits<int32_t>::max());
}

double length(const toml::node& node, std::string_view key) {
    // Unlike the exact readers, value<double>() also takes whole numbers, so 210 and 210.0 both
    // work. TOML can spell inf and nan, hence the finite check.
    const std::optional<double> value = node.value<double>();
    if (!value || !std::isfinite(*value) || *value <= 0) {
        fail(node, "\"" + std::string(key) + "\" must be a positive number");
    }
    return *value;
}

double length(const toml::table& table, std::string_view key) {
    return length(member(table, key), key);
}

bool flag(const toml::table& table, std::string_view key) {
    const toml::node& node = member(table, key);
    const std::optional<bool> value = node.value_exact<bool>();
    if (!value) {
        fail(node, "\"" + std::string(key) + "\" must be true or false");
    }
    return *value;
}

// mayBeEmpty permits an empty list, but the key itself must still be present. The result refers
// into the table, so it must not outlive the parsed document. Arrays of tables such as [[driver]]
// come through here too.
const toml::array& list(const toml::table& table, std::string_view key, bool mayBeEmpty) {
    const toml::node& node = member(table, key);
    const toml::array* array = node.as_array();
    if (array == nullptr) {
        fail(node, "\"" + std::string(key) + "\" must be a list");
    }
    if (array->empty() && !mayBeEmpty) {
        fail(node, "\"" + std::string(key) + "\" must not be empty");
    }
    // A list of exactly kMaxListLength (256) entries passes; 257 fail.
    if (array->size() > DriverCatalog::kMaxListLength) {
        fail(node, "\"" + std::string(key) + "\" holds more than " +
                       std::to_string(DriverCatalog::kMaxListLength) + " entries");
    }
    return *array;
}

const toml::table& entryTable(const toml::node& node, std::string_view key) {
    const toml::table* table = node.as_table();
    if (table == nullptr) {
        fail(node, "every entry of \"" + std::string(key) + "\" must be a table");
    }
    return *table;
}

// Keeps the order of the file and lets repeated entries through; callers that need distinct names
// check that themselves. An empty `allowed` accepts whatever non-empty text is listed.
std::vector<std::string> texts(const toml::table& table, std::string_view key, bool mayBeEmpty,
                               std::initializer_list<std::string_view> allowed = {}) {
    std::vector<std::string> result;
    for (const toml::node& node : list(table, key, mayBeEmpty)) {
        const std::optional<std::string> value = node.value_exact<std::string>();
        if (!value || value->empty()) {
            fail(node, "every entry of \"" + std::string(key) + "\" must be a non-empty text");
        }
        if (allowed.size() > 0 && !oneOf(*value, allowed)) {
            fail(node, "\"" + *value + "\" is not a known entry of \"" + std::string(key) + "\"");
        }
        result.push_back(*value);
    }
    return result;
}

// The number of an option is read only where the list carries one (the input slots' widths).
std::vector<CatalogOption> options(const toml::table& table, std::string_view key, bool mayBeEmpty,
                                   std::string_view numberKey = {},
                                   std::initializer_list<std::string_view> allowed = {}) {
    std::vector<CatalogOption> result;
    std::set<std::string> seen;
    for (const toml::node& node : list(table, key, mayBeEmpty)) {
        const toml::table& entry = entryTable(node, key);
        // The number starts at 0 and stays so unless the caller passes a numberKey, in which case
        // each entry must carry that key.
        CatalogOption option{text(entry, "value"), text(entry, "label"), 0};
        if (allowed.size() > 0 && !oneOf(option.value, allowed)) {
            fail(entry,
                 "\"" + option.value + "\" is not a known value of \"" + std::string(key) + "\"");
        }
        // insert() reports false for a value already in the set, so each value identifies one
        // option within its list.
        if (!seen.insert(option.value).second) {
            fail(entry, "\"" + option.value + "\" is listed twice in \"" + std::string(key) + "\"");
        }
        if (!numberKey.empty()) {
            option.number = length(entry, numberKey);
        }
        result.push_back(std::move(option));
    }
    return result;
}

std::pair<int32_t, int32_t> dpiPair(const toml::table& table, std::string_view key) {
    const toml::array& array = list(table, key, false);
    // An empty list is already refused by list(); this catches one or more than two numbers. The
    // order is X then Y, so [1440, 720] gives X 1440 and Y 720.
    if (array.size() != 2) {
        fail(member(table, key), "\"" + std::string(key) + "\" must hold two numbers");
    }
    const int64_t max = std::numeric_limits<int32_t>::max();
    return {integer(array[0], key, 1, max), integer(array[1], key, 1, max)};
}

bool offers(const std::vector<CatalogOption>& options, std::string_view value) {
    return std::any_of(options.begin(), options.end(),
                       [&](const CatalogOption& option) { return option.value == value; });
}

double fraction(const toml::table& table, std::string_view key) {
    const toml::node& node = member(table, key);
    const std::optional<double> value = node.value<double>();
    // Both ends are allowed, so 0 is valid here although length() refuses it.
    if (!value || !std::isfinite(*value) || *value < 0 || *value > 1) {
        fail(node, "\"" + std::string(key) + "\" must be a number from 0 to 1");
    }
    return *value;
}

// The profile's resolutions must be complete before this runs, since the quality is checked
// against the one it names.
BuiltInQuality readQuality(const toml::table& table, const DriverProfile& profile) {
    BuiltInQuality quality;
    quality.id = identifier(table, "id");
    quality.name = text(table, "name");
    quality.resolution = text(table, "resolution");
    const DriverResolution* mode = profile.resolution(quality.resolution);
    if (mode == nullptr) {
        fail(member(table, "resolution"),
             "the driver has no resolution \"" + quality.resolution + "\"");
    }
    // Checks a choice against the lists of this quality's own resolution; a dither offered only at
    // another resolution of the same driver is refused.
    const auto offered = [&](std::string_view key, const std::vector<CatalogOption>& options) {
        std::string value = text(table, key);
        if (!offers(options, value)) {
            fail(member(table, key), "\"" + value + "\" is not offered at " + mode->id);
        }
        return value;
    };
    quality.dither = offered("dither", mode->dithers);
    quality.weave = offered("weave", mode->weaves);
    quality.direction = offered("direction", mode->directions);
    quality.feather = fraction(table, "feather");
    // Where feathering is not supported, 0.5 is refused, while 0.999 and 1.0 pass because they
    // mean feathering is off.
    if (quality.feather < kFeatherOff && !mode->featherSupported) {
        fail(member(table, "feather"), "the resolution " + mode->id + " does not feather");
    }
    return quality;
}

// The channels named by `key`, as 1-based channel numbers in channel order.
std::vector<int32_t> channelNumbers(const toml::table& table, std::string_view key,
                                    const DriverProfile& profile) {
    const std::vector<std::string> names = texts(table, key, true);
    std::vector<int32_t> numbers;
    // Walking the channels instead of the names gives ascending numbers: with channels C, M, Y, K
    // the names ["K", "C"] become 1 and 4.
    for (size_t i = 0; i < profile.channels.size(); ++i) {
        if (std::find(names.begin(), names.end(), profile.channels[i]) != names.end()) {
            numbers.push_back(static_cast<int32_t>(i + 1));
        }
    }
    // Each known name adds one number however often it is written, so the counts differ on an
    // unknown or repeated name: ["C", "C"] gives one number for two names. This relies on the
    // driver's channel names being distinct, which readProfile() checks first.
    if (numbers.size() != std::set<std::string>(names.begin(), names.end()).size() ||
        numbers.size() != names.size()) {
        fail(member(table, key), "\"" + std::string(key) + "\" must name each channel once");
    }
    return numbers;
}

// Needs profile.channels and profile.resolutions already filled, as the mapping, the editable
// channels and the qualities are checked against them.
void readPrinterDefaults(const toml::table& table, DriverProfile& profile) {
    // Entries belong to channels by position, and several channels may share an ink. The allowed
    // texts are the same six as kChannelInks, so the two lists have to change together.
    profile.defaultMapping =
        texts(table, "default_mapping", false, {"C", "M", "Y", "K", "W", "Off"});
    if (profile.defaultMapping.size() != profile.channels.size()) {
        fail(member(table, "default_mapping"), "\"default_mapping\" must name one ink per channel");
    }
    profile.editableChannels = channelNumbers(table, "editable_channels", profile);
    // The list may be empty; such a driver matches no queue model and is reached by its id or as
    // the default.
    profile.queueModels = texts(table, "queue_models", true);
    std::set<std::string> ids;
    for (const toml::node& node : list(table, "quality", false)) {
        BuiltInQuality quality = readQuality(entryTable(node, "quality"), profile);
        if (!ids.insert(quality.id).second) {
            fail(node, "quality \"" + quality.id + "\" is listed twice");
        }
        profile.qualities.push_back(std::move(quality));
    }
    profile.defaultQuality = identifier(table, "default_quality");
    // Looked up after the loop has filled the qualities, so the default may be any of them
    // wherever it stands in the file.
    if (profile.quality(profile.defaultQuality) == nullptr) {
        fail(member(table, "default_quality"),
             "\"default_quality\" names no quality of the driver");
    }
}

// Case-insensitive; '*' stands for any run of characters, '?' for one.
bool matchesPattern(std::string_view pattern, std::string_view text) {
    // Folds ASCII letters only, so other bytes must match exactly.
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    size_t p = 0;
    size_t t = 0;
    // Remembers the latest '*' and where in the text its run currently ends; npos means no '*' has
    // been met yet.
    size_t starP = std::string_view::npos;
    size_t starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(text[t]))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // The run starts out empty: the pattern moves past the '*' while the text stays where
            // it is.
            starP = p++;
            starT = t;
        } else if (starP != std::string_view::npos) {
            // On a mismatch the latest '*' takes one more character and the rest of the pattern is
            // tried again. For "*ab" on "aab", 'b' fails against the second 'a', the run grows to
            // "a", and "ab" then matches the remainder. Earlier stars need no second try, because
            // their parts already matched as far left as possible.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // A '*' left over at the end matches nothing, so "roll*" accepts "roll".
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    // The whole text has to match: "roll" does not accept "roll 2", which needs "roll*".
    return p == pattern.size();
}

DriverResolution readResolution(const toml::table& table) {
    DriverResolution resolution;
    resolution.id = identifier(table, "id");
    resolution.label = text(table, "label");
    std::tie(resolution.physicalDpiX, resolution.physicalDpiY) = dpiPair(table, "physical_dpi");
    std::tie(resolution.printedDpiX, resolution.printedDpiY) = dpiPair(table, "printed_dpi");
    resolution.baseDpiX = positive(table, "base_dpi_x");
    resolution.nozzles = positive(table, "nozzles");
    resolution.effectiveNozzles = positive(table, "effective_nozzles");
    // Equal counts are fine; this refuses more effective nozzles than there are nozzles.
    if (resolution.effectiveNozzles > resolution.nozzles) {
        fail(member(table, "effective_nozzles"), "\"effective_nozzles\" exceeds \"nozzles\"");
    }
    resolution.nozzleSeparation = positive(table, "nozzle_separation");
    resolution.baseSeparation = positive(table, "base_separation");
    resolution.featherSupported = flag(table, "feather");
    const toml::array& drops = list(table, "drop_sizes_pl", false);
    for (const toml::node& drop : drops) {
        resolution.dropSizesPl.push_back(length(drop, "drop_sizes_pl"));
    }
    // The key is required but its list may be empty. This is the one option list here that carries
    // numbers, so each slot needs its max_page_width_mm.
    resolution.inputSlots = options(table, "input_slots", true, "max_page_width_mm");
    resolution.dithers = options(table, "dithers", false);
    resolution.weaves = options(table, "weaves", false);
    // The directions are limited to the two rip_choice values, while dithers and weaves take
    // whatever values the catalogue lists.
    resolution.directions = options(table, "directions", false, {},
                                    {rip_choice::kBidirectional, rip_choice::kUnidirectional});
    return resolution;
}

DriverProfile readProfile(const toml::table& table) {
    DriverProfile profile;
    profile.id = identifier(table, "id");
    profile.name = text(table, "name");
    profile.printerClass = identifier(table, "printer_class");
    profile.connection = text(table, "connection");
    if (!oneOf(profile.connection, {"queue", "raw_tcp"})) {
        fail(member(table, "connection"), "\"connection\" must be \"queue\" or \"raw_tcp\"");
    }
    // The port is required for raw_tcp and must lie from 1 to 65535. A queue driver keeps 0, and
    // the key is not looked at there.
    if (profile.connection == "raw_tcp") {
        profile.defaultTcpPort =
            integer(member(table, "default_tcp_port"), "default_tcp_port", 1, 65535);
    }
    profile.channels = texts(table, "channels", false);
    // A set drops repeats, so a smaller size means a name occurs twice. channelNumbers() depends
    // on this when it compares counts.
    if (std::set<std::string>(profile.channels.begin(), profile.channels.end()).size() !=
        profile.channels.size()) {
        fail(member(table, "channels"), "\"channels\" names a channel twice");
    }
    profile.maintenance =
        texts(table, "maintenance", true,
              {rip_choice::kNozzleCheck, rip_choice::kHeadCleaning, rip_choice::kPowerCleaning});
    profile.defaultPageWidthMM = length(table, "default_page_width_mm");
    profile.defaultPageHeightMM = length(table, "default_page_height_mm");
    profile.maxPageWidthMM = length(table, "max_page_width_mm");
    profile.layerOrders = options(table, "layer_orders", false, {},
                                  {rip_choice::kWhiteOverColor, rip_choice::kWhiteUnderColor});
    std::set<std::string> ids;
    for (const toml::node& node : list(table, "resolution", false)) {
        DriverResolution resolution = readResolution(entryTable(node, "resolution"));
        // Ids must be unique within the driver because a quality names its resolution by id and
        // byId() would stop at the first match.
        if (!ids.insert(resolution.id).second) {
            fail(node, "resolution \"" + resolution.id + "\" is listed twice");
        }
        profile.resolutions.push_back(std::move(resolution));
    }
    // Comes last because it looks up the channels and resolutions read above.
    readPrinterDefaults(table, profile);
    return profile;
}

// Returns the first entry with the id, compared case-sensitively, or null. The pointer leads into
// the vector, so adding entries to it may leave the pointer dangling.
template <typename Entry>
const Entry* byId(const std::vector<Entry>& entries, std::string_view id) {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const Entry& entry) { return entry.id == id; });
    return found == entries.end() ? nullptr : &*found;
}

}  // namespace

// An exact, case-sensitive comparison: "Off" counts as an ink here, "off" does not.
bool isChannelInk(std::string_view ink) {
    return std::find(std::begin(kChannelInks), std::end(kChannelInks), ink) !=
           std::end(kChannelInks);
}

const DriverResolution* DriverProfile::resolution(std::string_view wanted) const {
    return byId(resolutions, wanted);
}

const BuiltInQuality* DriverProfile::quality(std::string_view wanted) const {
    return byId(qualities, wanted);
}

// Numbers count from 1, so 0 and numbers beyond the last channel give false.
bool DriverProfile::channelEditable(int32_t number) const {
    return std::find(editableChannels.begin(), editableChannels.end(), number) !=
           editableChannels.end();
}

bool DriverProfile::servesModel(std::string_view makeAndModel) const {
    return std::any_of(queueModels.begin(), queueModels.end(), [&](const std::string& pattern) {
        return matchesPattern(pattern, makeAndModel);
    });
}

DriverCatalog DriverCatalog::parse(std::string_view text, std::string_view source) {
    // Declared outside the try block because the checks below keep references into it until
    // parse() returns.
    toml::table root;
    try {
        root = toml::parse(text, source);
    } catch (const toml::parse_error& error) {
        // Syntax errors are rethrown in the same "path: line: what" manner as those from fail(),
        // so callers handle a single exception type.
        throw std::runtime_error(std::string(source) + ":" +
                                 std::to_string(error.source().begin.line) + ": " +
                                 std::string(error.description()));
    }
    const toml::node& format = member(root, "format");
    // A value of another type gives an empty optional, which is unequal to the number, so "1" as
    // text is refused just like 2.
    if (format.value_exact<int64_t>() != kSupportedFormat) {
        fail(format, "\"format\" must be " + std::to_string(kSupportedFormat));
    }
    DriverCatalog catalog;
    std::set<std::string> ids;
    std::set<std::string> qualityIds;
    for (const toml::node& node : list(root, "driver", false)) {
        DriverProfile profile = readProfile(entryTable(node, "driver"));
        if (!ids.insert(profile.id).second) {
            fail(node, "driver \"" + profile.id + "\" is listed twice");
        }
        for (const BuiltInQuality& quality : profile.qualities) {
            // readPrinterDefaults() has already refused repeats within one driver, so a repeat
            // here comes from an earlier driver. quality() depends on this, as it looks an id up
            // across all drivers.
            if (!qualityIds.insert(quality.id).second) {
                fail(node, "quality \"" + quality.id + "\" belongs to two drivers");
            }
        }
        catalog._profiles.push_back(std::move(profile));
    }
    const std::string defaultId = identifier(root, "default_driver");
    // Resolved after the last push_back, since a growing vector may move its profiles and leave an
    // earlier pointer dangling.
    const DriverProfile* fallback = catalog.profile(defaultId);
    if (fallback == nullptr) {
        fail(member(root, "default_driver"), "\"default_driver\" names no listed driver");
    }
    // Kept as an index, not a pointer, so it stays right when the catalogue is copied or moved;
    // the third driver listed gives 2.
    catalog._defaultIndex = static_cast<size_t>(fallback - catalog._profiles.data());
    return catalog;
}

DriverCatalog DriverCatalog::load(const std::filesystem::path& file) {
    // A catalogue is a few kilobytes; anything far larger is not one.
    constexpr std::uintmax_t kMaxBytes = 4 << 20;
    std::error_code error;
    // The error_code overload reports failure without throwing, and the size means nothing until
    // the error has been checked below.
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error || !std::filesystem::is_regular_file(file, error)) {
        throw std::runtime_error(file.string() + ": the driver catalogue cannot be read");
    }
    // The limit is 4 << 20, or 4194304 bytes; a file of exactly that size is still read.
    if (size > kMaxBytes) {
        throw std::runtime_error(file.string() + ": the driver catalogue is too large");
    }
    // Binary mode keeps the number of characters read equal to the file size, without line-end
    // translation.
    std::ifstream in(file, std::ios::binary);
    std::string text(static_cast<size_t>(size), '\0');
    // A file that cannot be opened, or yields fewer bytes than its size promised, fails here. An
    // empty file gets through and is refused by parse() for its missing "format".
    if (!in.read(text.data(), static_cast<std::streamsize>(text.size()))) {
        throw std::runtime_error(file.string() + ": the driver catalogue cannot be read");
    }
    return parse(text, file.string());
}

const DriverProfile* DriverCatalog::profile(std::string_view id) const {
    return byId(_profiles, id);
}

const BuiltInQuality* DriverCatalog::quality(std::string_view id,
                                             const DriverProfile** driver) const {
    for (const DriverProfile& profile : _profiles) {
        if (const BuiltInQuality* found = profile.quality(id)) {
            // The driver is written only on a match, so a caller's pointer keeps its old value
            // when null is returned.
            if (driver != nullptr) {
                *driver = &profile;
            }
            return found;
        }
    }
    return nullptr;
}

const DriverProfile* DriverCatalog::profileForModel(std::string_view makeAndModel) const {
    // Catalogue order decides when the patterns of several drivers match, so a driver with a broad
    // pattern belongs after the more specific ones.
    for (const DriverProfile& profile : _profiles) {
        if (profile.servesModel(makeAndModel)) {
            return &profile;
        }
    }
    return nullptr;
}

}  // namespace vesk::engine
