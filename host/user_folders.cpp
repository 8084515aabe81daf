// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "host/user_folders.h"

#include "diagnostics/state_folder.h"

namespace vesk::host {

// Takes the diagnostics data folder as root, so both share one location.
QString userRoot() {
    return diagnostics::dataFolder();
}

}  // namespace vesk::host
