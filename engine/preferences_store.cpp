// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "preferences_store.h"

#include <cstdint>
#include <exception>
#include <sstream>
#include <vector>

#include "base/engine_error.h"
#include "base/file_io.h"

namespace vesk::engine {

PreferencesStore::PreferencesStore(std::filesystem::path file) : _file(std::move(file)) {
    load();
}

std::string PreferencesStore::value(const std::string& key, const std::string& fallback) const {
    std::lock_guard lock(_mutex);
    const auto it = _values.find(key);
    return it == _values.end() ? fallback : it->second;
}

bool PreferencesStore::setValue(const std::string& key, std::string value) {
    // Kept as one line, so a value with a line break would read back changed: it is refused.
    if (value.find_first_of("\r\n") != std::string::npos) {
        return false;
    }
    std::lock_guard lock(_mutex);
    _values[key] = std::move(value);
    save();
    return true;
}

void PreferencesStore::load() {
    std::string text;
    try {
        const std::vector<std::uint8_t> bytes = readFileBytes(_file, kMostStoredSettingsBytes);
        text.assign(bytes.begin(), bytes.end());
    } catch (const EngineError&) {
        // None kept, no regular file, or far larger than preferences take: the defaults hold.
        return;
    }
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            _values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
}

void PreferencesStore::save() const {
    std::string text;
    for (const auto& [key, value] : _values) {
        text.append(key).append(1, '=').append(value).append(1, '\n');
    }
    try {
        writeFileAtomically(_file, text);
    } catch (const std::exception&) {
        // Kept for this session; the next one starts from the file as it was.
    }
}

}  // namespace vesk::engine
