// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "project/stored_page_settings.h"

namespace vesk::engine {

// Guards one settings table with a mutex: capture() returns a copy, and restore() goes through
// set(), so it raises the revision too.
toml::table StoredPageSettings::capture() const {
    std::lock_guard lock(_mutex);
    return _settings;
}

void StoredPageSettings::restore(const toml::table& settings) {
    set(settings);
}

void StoredPageSettings::set(const toml::table& settings) {
    std::lock_guard lock(_mutex);
    _settings = settings;
    ++_revision;
}

}  // namespace vesk::engine
