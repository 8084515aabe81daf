// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QString>

namespace vesk::diagnostics {

// USERPROFILE, else HOME, else "."; an empty variable counts as unset.
QString homeFolder();
// Where the application keeps its diagnostics: $XDG_STATE_HOME/Vesk Studio, by default
// <home>/.local/state/Vesk Studio.
QString stateFolder();
// The engine's user files: $XDG_DATA_HOME/Vesk Studio, by default <home>/.local/share/Vesk Studio.
QString dataFolder();
// The engine's cache: $XDG_CACHE_HOME/Vesk Studio, by default <home>/.cache/Vesk Studio.
QString cacheFolder();

}  // namespace vesk::diagnostics
