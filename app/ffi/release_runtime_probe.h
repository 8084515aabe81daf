// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <chrono>

#include <QCoroTask>
#include <QString>

#include "core/scheduler.h"

namespace vesk::ffi {

class ReleaseAbiReport;
class RipFfi;

struct ReleaseRuntimeLimits {
    // How long the runtime may take to become ready or degraded, and how often it is read.
    core::Duration readinessLimit = std::chrono::seconds(30);
    core::Duration readinessStep = std::chrono::milliseconds(50);
};

// The runtime half of the release self-check: a controller over the release's resources and a
// throw-away user folder must become ready and must refuse a print file while no presets are
// selected. Adds "architecture", "resourceRoot", "runtimeReadiness" and "filePreflight" to the
// report as far as it gets, and fails with a state error at the first step that does not pass.
// The controller is destroyed and the temporary folder removed on every outcome.
QCoro::Task<void> verifyReleaseRuntime(RipFfi& ffi, ReleaseAbiReport& report, QString resourceRoot,
                                       core::Scheduler& scheduler, ReleaseRuntimeLimits limits);

}  // namespace vesk::ffi
