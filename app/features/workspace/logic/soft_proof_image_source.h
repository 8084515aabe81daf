// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <memory>

#include "models/preview_planes.h"

namespace vesk::core {
class Scheduler;
}

namespace vesk::workspace {

// The application's soft-proof coordinator, over decoded images: what the application root
// hands the preview planes as their models::SoftProofFactory.
std::unique_ptr<models::SoftProofSource> makeSoftProofSource(core::Scheduler& scheduler,
                                                             models::SoftProofCallbacks callbacks);

}  // namespace vesk::workspace
