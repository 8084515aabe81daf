// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "preferences_store.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace vesk::engine {

PreferencesStore::PreferencesStore(std::filesystem::path file) : _file(std::move(file)) {
    load();
}

std::string PreferencesStore::value(const std::string& key, const std::string& fallback) const {
    std::lock_guard lock(_mutex);
    const auto it = _values.find(key);
    return it == _values.end() ? fallback : it->second;
}

void PreferencesStore::setValue(const std::string& key, std::string value) {
    std::replace(value.begin(), value.end(), '\n', ' ');
    std::replace(value.begin(), value.end(), '\r', ' ');
    std::lock_guard lock(_mutex);
    _values[key] = std::move(value);
    save();
}

void PreferencesStore::load() {
    std::ifstream in(_file);
    std::string line;
    while (std::getline(in, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            _values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
}

void PreferencesStore::save() const {
    // Written beside the file and renamed over it, so a crash never leaves half a file.
    std::filesystem::path temporary = _file;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const auto& [key, value] : _values) {
            out << key << '=' << value << '\n';
        }
        if (!out.flush()) {
            return;
        }
    }
    std::error_code ignored;
    std::filesystem::rename(temporary, _file, ignored);
}

}  // namespace vesk::engine
