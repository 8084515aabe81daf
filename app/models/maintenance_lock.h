// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QString>

#include "core/observable.h"
#include "records/preset_ref.h"

namespace vesk::models {

class PresetRepository;

// Whether the Maintenance destination exists for the workspace's printer, and whether the
// current visit has been unlocked. Created locked; every unlock lasts one visit.
class MaintenanceLock : public core::Observable {
    Q_OBJECT

public:
    explicit MaintenanceLock(QObject* parent = nullptr) : Observable(parent) {}

    // The printer's driver offers maintenance and the engine reports actions for it.
    bool visible() const;
    bool unlocked() const noexcept { return _unlocked; }
    int unlockGeneration() const noexcept { return _unlockGeneration; }

    // When locked: unlocks, raises the generation, notifies. Otherwise nothing.
    void unlock();
    // When unlocked: locks and notifies. Otherwise nothing.
    void lock();
    // Stores the three values and notifies, unless none changed. An unlocked visit ends when the
    // printer changes, when the destination is no longer visible, or when the class changes;
    // new action bits alone keep it.
    void syncPrinter(int actionBits, const QString& printerPreset, const QString& printerClass);

private:
    bool _unlocked = false;
    int _unlockGeneration = 0;
    QString _printerPreset;
    QString _printerClass;
    int _actionBits = 0;
};

// The printer class of a workspace printer: "" for none, for a reference that is not a user
// printer, and whenever reading the draft or the driver profiles fails.
QString workspacePrinterClass(PresetRepository& repository,
                              const std::optional<records::PresetRef>& printerRef);

}  // namespace vesk::models
