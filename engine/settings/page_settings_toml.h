// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Page settings in and out of their TOML table, for the units that read or write the files.
#pragma once

#include <toml++/toml.h>

#include "settings/page_settings.h"

namespace vesk::engine {

// One table with a key per field, as stored in project and settings files.
toml::table toToml(const PageSettings& settings);
// Missing keys keep their defaults; a key of the wrong type or out of range throws
// std::runtime_error. The result still has to pass invalidReason.
PageSettings pageSettingsFromToml(const toml::table& table);

}  // namespace vesk::engine
