// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <memory>

namespace vesk::engine {

// A page's print settings as its project file keeps them: a TOML table that the project store
// holds and hands on without reading it. Only the units that read or write the table include
// project/stored_settings_toml.h, which keeps the TOML parser out of every unit that merely
// passes pages around. A plain value: copies are deep, so copies may go to other threads.
class StoredSettings {
public:
    struct Table;  // project/stored_settings_toml.h

    StoredSettings();
    StoredSettings(const StoredSettings& other);
    StoredSettings(StoredSettings&& other) noexcept;
    StoredSettings& operator=(const StoredSettings& other);
    StoredSettings& operator=(StoredSettings&& other) noexcept;
    ~StoredSettings();

    const Table& table() const;
    Table& table();

private:
    std::unique_ptr<Table> _table;  // null only after a move: reads as the empty table
};

}  // namespace vesk::engine
