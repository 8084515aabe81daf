// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "ffi/runtime_readiness.h"

namespace vesk::ffi {

// Turns the engine's integer codes into RuntimeReadiness and the enum into text, with degraded as
// the fallback in both directions, so an unknown code such as 7 or -1 reads as degraded.
RuntimeReadiness runtimeReadinessFromCode(std::int32_t code) {
    // The upper bound is the last enumerator, so a state added after degraded needs a new bound
    // here.
    if (code < 0 || code > static_cast<std::int32_t>(RuntimeReadiness::degraded)) {
        return RuntimeReadiness::degraded;
    }
    return static_cast<RuntimeReadiness>(code);
}

QString toString(RuntimeReadiness readiness) {
    switch (readiness) {
        case RuntimeReadiness::loadingSettings:
            return QStringLiteral("RuntimeReadiness.loadingSettings");
        case RuntimeReadiness::startingWorker:
            return QStringLiteral("RuntimeReadiness.startingWorker");
        case RuntimeReadiness::loadingDriverCatalog:
            return QStringLiteral("RuntimeReadiness.loadingDriverCatalog");
        case RuntimeReadiness::ready:
            return QStringLiteral("RuntimeReadiness.ready");
        // Shares the return below, which also answers for a value outside the enumerators.
        case RuntimeReadiness::degraded:
            break;
    }
    return QStringLiteral("RuntimeReadiness.degraded");
}

}  // namespace vesk::ffi
