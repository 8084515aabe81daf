// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

namespace vesk::records {

class FeatherMetrics {
public:
    // Feathering is on for every finite value below 0.999, negative ones included; 1.0, the
    // default, means off.
    static bool isEnabled(double feather);
};

}  // namespace vesk::records
