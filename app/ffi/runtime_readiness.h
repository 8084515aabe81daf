// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <cstdint>

#include <QString>

namespace vesk::ffi {

// The engine runtime's start-up state; the value is the engine's code.
enum class RuntimeReadiness : std::int32_t {
    loadingSettings = 0,
    startingWorker = 1,
    loadingDriverCatalog = 2,
    ready = 3,
    degraded = 4,
};

// Codes 0 to 4 by value; every other code reads as degraded.
RuntimeReadiness runtimeReadinessFromCode(std::int32_t code);

// "RuntimeReadiness." followed by the value's name.
QString toString(RuntimeReadiness readiness);

}  // namespace vesk::ffi
