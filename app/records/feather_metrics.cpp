// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "records/feather_metrics.h"

#include <cmath>

namespace vesk::records {

// Decides whether feathering applies: 0.998 does; 0.999, NaN and negative infinity do not.
bool FeatherMetrics::isEnabled(double feather) {
    return std::isfinite(feather) && feather < 0.999;
}

}  // namespace vesk::records
