// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/maintenance/logic/maintenance_lock_sync.h"

#include <optional>

#include "core/errors.h"
#include "models/maintenance_lock.h"
#include "models/preset_repository.h"

namespace vesk::maintenance {

// Reads the workspace's stored printer and passes it to the lock with the action bits and the
// printer's class. A core::Error from that read does not stop the sync: the lock is then told of
// an empty printer id.
void syncMaintenanceLock(models::MaintenanceLock& lock, models::PresetRepository& repository,
                         int actionBits) {
    std::optional<records::PresetRef> printer;
    try {
        printer = repository.workspaceLocalState().printerRef;
    } catch (const core::Error&) {
        printer.reset();
    }
    lock.syncPrinter(actionBits, printer ? printer->value() : QString(),
                     models::workspacePrinterClass(repository, printer));
}

}  // namespace vesk::maintenance
