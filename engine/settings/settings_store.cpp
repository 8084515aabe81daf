// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "settings/settings_store.h"

#include <algorithm>
#include <exception>
#include <sstream>
#include <system_error>

#include "base/file_io.h"
#include "settings/page_settings_toml.h"

namespace vesk::engine {

namespace {

// Keeps the current print settings and the copy count in memory behind one mutex, and moves the
// settings to and from one TOML file. Construction tries that file through readSaved and keeps the
// defaults when nothing usable comes back. Afterwards setCurrent replaces the record and raises
// the revision on a real difference, while save writes a snapshot under the same table name that
// readSaved looks up.
constexpr const char* kSettingsTable = "settings";

std::optional<PageSettings> readSaved(const std::filesystem::path& file) {
    // The error_code overload reports a failed lookup as not a regular file instead of throwing
    // outside the try block.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return std::nullopt;
    }
    try {
        const toml::table root = readTomlFile(file, kMostStoredSettingsBytes);
        const toml::table* table = root[kSettingsTable].as_table();
        if (table == nullptr) {
            return std::nullopt;
        }
        PageSettings settings = pageSettingsFromToml(*table);
        // One refused field discards the whole file; nothing is loaded in part.
        if (!invalidReason(settings).empty()) {
            return std::nullopt;
        }
        return settings;
    } catch (const std::exception&) {
        return std::nullopt;  // a damaged file is no saved settings
    }
}

}  // namespace

SettingsStore::SettingsStore(std::filesystem::path savedFile) : _savedFile(std::move(savedFile)) {
    if (std::optional<PageSettings> saved = readSaved(_savedFile)) {
        _current = std::move(*saved);
        _hasSaved = true;
    }
}

PageSettings SettingsStore::current() const {
    std::lock_guard lock(_mutex);
    return _current;
}

bool SettingsStore::setCurrent(const PageSettings& settings) {
    std::lock_guard lock(_mutex);
    // Comparing and storing under one lock keeps another thread's change from landing in between.
    if (_current == settings) {
        return false;
    }
    _current = settings;
    ++_revision;
    return true;
}

bool SettingsStore::save() {
    // current() locks the mutex itself and std::mutex is not recursive, so it must be called
    // before the lock below. Writing the file unlocked also keeps readers from waiting on the
    // disk.
    const PageSettings settings = current();
    toml::table root;
    root.insert(kSettingsTable, toToml(settings));
    std::ostringstream text;
    text << "# Print settings saved by the engine; new sessions start from them.\n" << root << "\n";

    std::error_code error;
    // The error is not examined here, because a directory that could not be made shows up as a
    // failed write.
    std::filesystem::create_directories(_savedFile.parent_path(), error);
    try {
        writeFileAtomically(_savedFile, text.str());
    } catch (const std::exception&) {
        return false;
    }
    std::lock_guard lock(_mutex);
    _hasSaved = true;
    return true;
}

bool SettingsStore::hasSaved() const {
    std::lock_guard lock(_mutex);
    return _hasSaved;
}

int SettingsStore::printCopies() const {
    std::lock_guard lock(_mutex);
    return _printCopies;
}

void SettingsStore::setPrintCopies(int copies) {
    std::lock_guard lock(_mutex);
    // 0 becomes 1 and 5000 becomes 999. The revision is not raised for copies.
    _printCopies = std::clamp(copies, kMinCopies, kMaxCopies);
}

uint64_t SettingsStore::revision() const {
    std::lock_guard lock(_mutex);
    return _revision;
}

}  // namespace vesk::engine
