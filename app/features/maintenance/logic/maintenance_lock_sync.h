// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

namespace vesk::models {
class MaintenanceLock;
class PresetRepository;
}  // namespace vesk::models

namespace vesk::maintenance {

// Tells the lock which printer the workspace holds and what the engine offers for it: the
// engine's action bits, the stored workspace printer and that printer's class. A workspace state
// the engine cannot give counts as no printer, which hides Maintenance.
void syncMaintenanceLock(models::MaintenanceLock& lock, models::PresetRepository& repository,
                         int actionBits);

}  // namespace vesk::maintenance
