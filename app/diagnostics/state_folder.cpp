// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "diagnostics/state_folder.h"

namespace vesk::diagnostics {

namespace {

QString environmentValue(const char* name) {
    return qEnvironmentVariableIsEmpty(name) ? QString() : qEnvironmentVariable(name);
}

}  // namespace

QString homeFolder() {
    for (const char* name : {"USERPROFILE", "HOME"}) {
        const QString value = environmentValue(name);
        if (!value.isEmpty()) {
            return value;
        }
    }
    return QStringLiteral(".");
}

QString stateFolder() {
    QString state = environmentValue("XDG_STATE_HOME");
    if (state.isEmpty()) {
        state = homeFolder() + QStringLiteral("/.local/state");
    }
    return state + QStringLiteral("/Vesk Studio");
}

}  // namespace vesk::diagnostics
