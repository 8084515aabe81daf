// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "diagnostics/state_folder.h"

namespace vesk::diagnostics {

namespace {

// Works out the per-user folders from environment variables read afresh on each call. The three
// product folders share productFolder(), which falls back to homeFolder() when its own variable is
// unset or empty. Paths are only put together here; creating the folders is left to the callers.
QString environmentValue(const char* name) {
    return qEnvironmentVariableIsEmpty(name) ? QString() : qEnvironmentVariable(name);
}

// $<variable>/Vesk Studio, else <home>/<fallback>/Vesk Studio.
QString productFolder(const char* variable, const char* fallback) {
    QString base = environmentValue(variable);
    if (base.isEmpty()) {
        // With only HOME set, to /home/u, the state folder becomes /home/u/.local/state/Vesk
        // Studio.
        base = homeFolder() + QLatin1Char('/') + QLatin1String(fallback);
    }
    return base + QStringLiteral("/Vesk Studio");
}

}  // namespace

QString homeFolder() {
    // The order decides: USERPROFILE wins even where HOME is set as well.
    for (const char* name : {"USERPROFILE", "HOME"}) {
        const QString value = environmentValue(name);
        if (!value.isEmpty()) {
            return value;
        }
    }
    return QStringLiteral(".");
}

QString stateFolder() {
    return productFolder("XDG_STATE_HOME", ".local/state");
}

QString dataFolder() {
    return productFolder("XDG_DATA_HOME", ".local/share");
}

QString cacheFolder() {
    return productFolder("XDG_CACHE_HOME", ".cache");
}

}  // namespace vesk::diagnostics
