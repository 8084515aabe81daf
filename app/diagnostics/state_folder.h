// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QString>

namespace vesk::diagnostics {

// USERPROFILE, else HOME, else "."; an empty variable counts as unset.
QString homeFolder();
// Where the application keeps its diagnostics: $XDG_STATE_HOME/Vesk Studio, by default
// <home>/.local/state/Vesk Studio.
QString stateFolder();

}  // namespace vesk::diagnostics
