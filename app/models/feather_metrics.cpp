// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "models/feather_metrics.h"

#include <cmath>

namespace vesk::models {

// Feathering counts as on for finite values below 0.999, negative ones included.
bool FeatherMetrics::isEnabled(double feather) {
    return std::isfinite(feather) && feather < 0.999;
}

}  // namespace vesk::models
