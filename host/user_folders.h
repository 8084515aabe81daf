// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QString>

namespace vesk::host {

// $XDG_DATA_HOME/Vesk Studio, else <home>/.local/share/Vesk Studio: where the remembered-file
// stores live, beside the engine's user files.
QString userRoot();

}  // namespace vesk::host
