// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

#include <QCoroTask>

#include "core/scheduler.h"

class QWidget;

namespace vesk::models {
class PresetRepository;
}

namespace vesk::setup {

// What the main screen does around the wizard.
struct PrinterSetupHooks {
    // Re-reads the print settings after the printer changed (the print-settings model's reload
    // after a profile change).
    std::function<void()> reloadPrintSettings{};
    // Refreshes the workspace's printer list when the workspace exists.
    std::function<void()> refreshPrinters{};
};

// One opening of the add-printer wizard over `parent`'s window: a view model of its own, loaded
// before and disposed after. Answers true after a successful finish. The print settings are
// reloaded after a successful finish, and also after a failed or cancelled one that already
// created a printer, since the engine's current printer has changed then too; nothing is reloaded
// once `parent` is gone. The printer list is refreshed whatever the answer.
QCoro::Task<bool> showPrinterSetup(QWidget* parent, core::Scheduler& scheduler,
                                   models::PresetRepository& repository, bool required,
                                   PrinterSetupHooks hooks);

}  // namespace vesk::setup
