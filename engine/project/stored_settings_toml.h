// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The TOML table inside StoredSettings, for the units that read or write it.
#pragma once

#include <toml++/toml.h>
#include <utility>

#include "project/stored_settings.h"

namespace vesk::engine {

struct StoredSettings::Table {
    toml::table value;
};

inline const toml::table& tomlOf(const StoredSettings& settings) {
    return settings.table().value;
}

inline toml::table& tomlOf(StoredSettings& settings) {
    return settings.table().value;
}

inline bool operator==(const StoredSettings& settings, const toml::table& table) {
    return tomlOf(settings) == table;
}

inline bool operator==(const StoredSettings& one, const StoredSettings& other) {
    return tomlOf(one) == tomlOf(other);
}

inline StoredSettings storedSettings(toml::table table) {
    StoredSettings settings;
    tomlOf(settings) = std::move(table);
    return settings;
}

}  // namespace vesk::engine
