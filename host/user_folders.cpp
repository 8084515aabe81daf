// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "host/user_folders.h"

#include "diagnostics/state_folder.h"

namespace vesk::host {

QString userRoot() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty()) {
        data = diagnostics::homeFolder() + QStringLiteral("/.local/share");
    }
    return data + QStringLiteral("/Vesk Studio");
}

}  // namespace vesk::host
