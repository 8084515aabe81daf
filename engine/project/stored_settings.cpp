// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "project/stored_settings.h"

#include "project/stored_settings_toml.h"

namespace vesk::engine {

// Gives StoredSettings its value behaviour over a heap-allocated Table, defined here where Table
// is a complete type, as unique_ptr needs.
StoredSettings::StoredSettings() : _table(std::make_unique<Table>()) {}

StoredSettings::StoredSettings(const StoredSettings& other)
    : _table(std::make_unique<Table>(other.table())) {}

StoredSettings::StoredSettings(StoredSettings&& other) noexcept = default;

StoredSettings& StoredSettings::operator=(const StoredSettings& other) {
    if (this != &other) {
        // table() makes a new table first if this object was moved from.
        table() = other.table();
    }
    return *this;
}

StoredSettings& StoredSettings::operator=(StoredSettings&& other) noexcept = default;

StoredSettings::~StoredSettings() = default;

const StoredSettings::Table& StoredSettings::table() const {
    // Shared by all moved-from objects, so a const read never allocates or changes the object.
    static const Table empty;
    return _table != nullptr ? *_table : empty;
}

StoredSettings::Table& StoredSettings::table() {
    if (_table == nullptr) {
        _table = std::make_unique<Table>();
    }
    return *_table;
}

}  // namespace vesk::engine
