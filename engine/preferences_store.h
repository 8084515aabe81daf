// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <string>

namespace vesk::engine {

// The application's preferences (theme mode, language, unit system), kept as "key=value" lines in
// the user root so that the next controller reads them back.
class PreferencesStore {
public:
    explicit PreferencesStore(std::filesystem::path file);

    std::string value(const std::string& key, const std::string& fallback) const;
    // Stores and writes the file at once; false, storing nothing, for a value with a line break.
    bool setValue(const std::string& key, std::string value);

private:
    void load();
    void save() const;

    const std::filesystem::path _file;
    mutable std::mutex _mutex;
    std::map<std::string, std::string> _values;
};

}  // namespace vesk::engine
