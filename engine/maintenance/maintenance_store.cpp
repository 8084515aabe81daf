// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "maintenance/maintenance_store.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <sstream>
#include <toml++/toml.h>

#include "base/file_io.h"

namespace vesk::engine::output {

namespace {

// Keeps each printer's cleaning state in a map and mirrors it to a TOML file. The constructor
// loads the file once; after that get answers from memory, and set changes the map and rewrites
// the whole file. Numbers from the file pass through finiteWithin, so a missing, infinite or NaN
// value becomes 0 and others are clamped: -5 gives 0.
double finiteWithin(std::optional<double> value, double hi) {
    return value && std::isfinite(*value) ? std::clamp(*value, 0.0, hi) : 0.0;
}

}  // namespace

MaintenanceStore::MaintenanceStore(std::filesystem::path file) : _file(std::move(file)) {
    load();
}

PrinterMaintenance MaintenanceStore::get(const std::string& printer,
                                         const PrinterMaintenance& fallback) const {
    std::lock_guard lock(_mutex);
    const auto found = _printers.find(printer);
    return found == _printers.end() ? fallback : found->second;
}

void MaintenanceStore::set(const std::string& printer, const PrinterMaintenance& state) {
    // Held until the file is written, so writes follow the order of the changes. save takes no
    // lock itself, as the mutex is not recursive.
    std::lock_guard lock(_mutex);
    _printers[printer] = state;
    save();
}

void MaintenanceStore::load() {
    std::error_code missing;
    // The error_code overload does not throw; a path that cannot be examined counts as absent.
    if (!std::filesystem::exists(_file, missing)) {
        return;
    }
    // All or nothing: an exception midway also discards the rows already read.
    try {
        const toml::table root = readTomlFile(_file, kMostStoredSettingsBytes);
        const toml::table* printers = root["printers"].as_table();
        if (printers == nullptr) {
            return;
        }
        for (const auto& [key, node] : *printers) {
            const toml::table* row = node.as_table();
            // An entry that is not a table is skipped without losing the other printers.
            if (row == nullptr) {
                continue;
            }
            PrinterMaintenance state;
            state.timedCleaningHours =
                finiteWithin((*row)["timed_cleaning_hours"].value<double>(), kMaxHours);
            // Clamping comes before the cast because converting NaN or an oversized double to int
            // is undefined; the upper bound fits an int.
            state.autoCleanWhiteAreaMM2 = static_cast<int>(
                finiteWithin((*row)["auto_clean_white_area_mm2"].value<double>(), kMaxAreaMM2));
            state.whiteAreaSinceCleaningMM2 =
                finiteWithin((*row)["white_area_since_cleaning_mm2"].value<double>(), 1e18);
            _printers[std::string(key.str())] = state;
        }
    } catch (const std::exception&) {
        // A damaged file starts every printer afresh.
        _printers.clear();
    }
}

void MaintenanceStore::save() const {
    // Built only from the map, so other keys in the file do not survive a successful write.
    toml::table printers;
    for (const auto& [key, state] : _printers) {
        printers.insert(key, toml::table{
                                 {"timed_cleaning_hours", state.timedCleaningHours},
                                 {"auto_clean_white_area_mm2", state.autoCleanWhiteAreaMM2},
                                 {"white_area_since_cleaning_mm2", state.whiteAreaSinceCleaningMM2},
                             });
    }
    std::ostringstream text;
    text << toml::table{{"printers", printers}} << "\n";
    try {
        writeFileAtomically(_file, text.str());
    } catch (const std::exception&) {
        // Kept for this session; the next one starts from the file as it was.
    }
}

}  // namespace vesk::engine::output
