// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "presets/system_inks.h"

#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <toml++/toml.h>

#include "base/file_io.h"
#include "presets/preset_checks.h"
#include "settings/driver_catalog.h"

namespace vesk::engine {

namespace {

// The shipped inks take a few kilobytes; anything far larger is not their list.
constexpr std::uintmax_t kMaxInksBytes = 4 << 20;

// Throws with file and line in front, as in: inks.toml:12: "name" is missing. The line is the
// place the parser recorded for the node. An absent key has no node, so its table is passed
// instead. [[noreturn]] lets callers use a pointer straight after their null check.
[[noreturn]] void fail(const std::filesystem::path& file, const toml::node& where,
                       const std::string& what) {
    throw std::runtime_error(file.string() + ":" + std::to_string(where.source().begin.line) +
                             ": " + what);
}

template <typename T>
T value(const std::filesystem::path& file, const toml::table& table, std::string_view key) {
    const toml::node* node = table.get(key);
    if (node == nullptr) {
        fail(file, table, "\"" + std::string(key) + "\" is missing");
    }
    std::optional<T> read;
    // A number may be written without a fraction: gamma = 1 reads as 1.0. The other types go
    // through value_exact, so a bool written as 1 or a string written as a number is refused.
    if constexpr (std::is_same_v<T, double>) {
        read = node->value<double>();
    } else {
        read = node->value_exact<T>();
    }
    if (!read) {
        fail(file, *node, "\"" + std::string(key) + "\" has the wrong type");
    }
    return *read;
}

const toml::array& tables(const std::filesystem::path& file, const toml::table& table,
                          std::string_view key) {
    const toml::array* array = table.get_as<toml::array>(key);
    // toml++ answers false for an empty array too, so "calibration = []" fails here and an ink
    // cannot come without rows. Callers rely on this check when they dereference as_table() on the
    // elements.
    if (array == nullptr || !array->is_array_of_tables()) {
        fail(file, table, "\"" + std::string(key) + "\" must be a list of tables");
    }
    // Refers into the parsed document, so it is valid only while that lives; loadSystemInks()
    // keeps root for the whole loop.
    return *array;
}

// Profiles are named by a plain file name of the resource root's icc/ folder.
std::string profilePath(const std::filesystem::path& file, const toml::table& row,
                        const std::filesystem::path& iccFolder) {
    const std::string name = value<std::string>(file, row, "icc");
    const std::filesystem::path relative(name);
    // A folder part, as in "sub/a.icc" or "/a.icc", is refused. "." and ".." have no parent path,
    // so they need a test of their own.
    if (name.empty() || relative.has_parent_path() || name == "." || name == "..") {
        fail(file, row, "\"icc\" must be a file name of the icc folder");
    }
    // With an error code the call answers false instead of throwing, so a profile whose status
    // cannot be read is reported like one that is absent, with file and line.
    std::error_code error;
    if (!std::filesystem::is_regular_file(iccFolder / relative, error)) {
        fail(file, row, "the profile \"" + name + "\" is not in " + iccFolder.string());
    }
    return (iccFolder / relative).string();
}

InkCalibration readCalibration(const std::filesystem::path& file, const toml::table& row,
                               const std::filesystem::path& iccFolder) {
    // No key has a default: the first one absent or of the wrong type ends the load. Only
    // presence, type and the profile's file are settled here; the finished ink goes through
    // inkProblem() afterwards.
    InkCalibration c;
    c.driverId = value<std::string>(file, row, "driver");
    c.resolution = value<std::string>(file, row, "resolution");
    c.iccPath = profilePath(file, row, iccFolder);
    c.renderingIntent = value<std::string>(file, row, "rendering_intent");
    c.blackPointCompensation = value<bool>(file, row, "black_point_compensation");
    c.colorDensity = value<double>(file, row, "color_density");
    c.whiteDensity = value<double>(file, row, "white_density");
    c.cyanDensity = value<double>(file, row, "cyan_density");
    c.magentaDensity = value<double>(file, row, "magenta_density");
    c.yellowDensity = value<double>(file, row, "yellow_density");
    c.blackDensity = value<double>(file, row, "black_density");
    c.brightness = value<double>(file, row, "brightness");
    c.contrast = value<double>(file, row, "contrast");
    c.saturation = value<double>(file, row, "saturation");
    c.gamma = value<double>(file, row, "gamma");
    return c;
}

}  // namespace

std::vector<InkPreset> loadSystemInks(const std::filesystem::path& file,
                                      const std::filesystem::path& iccFolder,
                                      const DriverCatalog& catalog) {
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return {};
    }
    toml::table root;
    try {
        root = readTomlFile(file, kMaxInksBytes);
    } catch (const toml::parse_error& failure) {
        // Rebuilt so that a syntax error reads like the messages of fail().
        throw std::runtime_error(file.string() + ":" + std::to_string(failure.source().begin.line) +
                                 ": " + std::string(failure.description()));
    }
    std::vector<InkPreset> inks;
    std::set<std::string> ids;
    for (const toml::node& node : tables(file, root, "ink")) {
        const toml::table& table = *node.as_table();
        InkPreset ink;
        ink.ref = PresetRef::system(value<std::string>(file, table, "id"));
        // The id is tested by a round trip: the reference's text must parse again. The insert runs
        // only after that and reports false for an id already taken, so of two inks with the same
        // id the later one fails.
        if (!PresetRef::parse(ink.ref.text()) || !ids.insert(ink.ref.id).second) {
            fail(file, table, "\"id\" must be a unique identifier");
        }
        ink.name = value<std::string>(file, table, "name");
        ink.brand = value<std::string>(file, table, "brand");
        ink.inkType = value<std::string>(file, table, "ink_type");
        ink.whiteChokeMM = value<double>(file, table, "white_choke_mm");
        for (const toml::node& row : tables(file, table, "calibration")) {
            ink.calibrations.push_back(readCalibration(file, *row.as_table(), iccFolder));
        }
        // The profiles were found above; the rest must hold as for the operator's own inks.
        const std::string why = inkProblem(ink, catalog, [](const std::string&) { return true; });
        // An empty text means no objection. One refused ink ends the load, so the caller gets the
        // whole list or an exception, not a part of it.
        if (!why.empty()) {
            fail(file, table, why);
        }
        inks.push_back(std::move(ink));
    }
    return inks;
}

}  // namespace vesk::engine
