// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "host/user_folders.h"

#include <QDir>

namespace vesk::host {

QString homeFolder() {
    for (const char* name : {"USERPROFILE", "HOME"}) {
        QString value = qEnvironmentVariable(name);
        if (!value.isEmpty()) {
            return value;
        }
    }
    return QDir::currentPath();
}

QString userRoot() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty()) {
        data = homeFolder() + QStringLiteral("/.local/share");
    }
    return data + QStringLiteral("/Vesk Studio");
}

}  // namespace vesk::host
