// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "models/maintenance_lock.h"

#include <variant>

#include "models/preset_repository.h"

namespace vesk::models {

// Decides whether maintenance is offered for a printer and keeps the unlocked state of a visit.
// syncPrinter brings in the printer's values, from which visible() is worked out on each call
// instead of being stored, while unlock and lock notify only on a real change.
// workspacePrinterClass finds a printer's class by going from its draft to the driver profile with
// the same id.
bool MaintenanceLock::visible() const {
    return _printerClass == records::printer_class::withMaintenance && _actionBits != 0;
}

void MaintenanceLock::unlock() {
    if (_unlocked) {
        return;
    }
    _unlocked = true;
    // Only a change from locked to unlocked counts: unlock, unlock, lock, unlock raises it by 2.
    // Locking leaves it alone, so the number tells one visit from the next.
    ++_unlockGeneration;
    notifyListeners();
}

void MaintenanceLock::lock() {
    if (!_unlocked) {
        return;
    }
    _unlocked = false;
    notifyListeners();
}

void MaintenanceLock::syncPrinter(int actionBits, const QString& printerPreset,
                                  const QString& printerClass) {
    const bool presetChanged = printerPreset != _printerPreset;
    const bool classChanged = printerClass != _printerClass;
    if (!presetChanged && !classChanged && actionBits == _actionBits) {
        return;
    }
    _actionBits = actionBits;
    _printerPreset = printerPreset;
    _printerClass = printerClass;
    // visible() reads the members stored just above, so the assignments must come first. With the
    // same preset and class, action bits going from 3 to 5 keep the visit unlocked, while 3 to 0
    // ends it.
    if (_unlocked && (presetChanged || !visible() || classChanged)) {
        _unlocked = false;
    }
    notifyListeners();
}

QString workspacePrinterClass(PresetRepository& repository,
                              const std::optional<records::PresetRef>& printerRef) {
    if (!printerRef || printerRef->origin() != records::PresetOrigin::user) {
        return {};
    }
    try {
        const records::PresetEditorDraft draft =
            repository.editorDraft(records::PresetKind::printer, *printerRef);
        // Null when the draft variant holds another kind of preset.
        const auto* printer = std::get_if<records::PrinterPresetEditorDraft>(&draft);
        if (printer == nullptr) {
            return {};
        }
        for (const records::DriverProfile& driver : repository.drivers()) {
            if (driver.id == printer->driverRef.id()) {
                return driver.printerClass;
            }
        }
    } catch (...) {
        // Any failure on the way leaves the printer without a class, so maintenance stays hidden.
    }
    return {};
}

}  // namespace vesk::models
