// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <functional>

#include <QCoroTask>

#include "core/scheduler.h"

class QWidget;

namespace vesk::models {
class PresetRepository;
class PrintSettingsModel;
}  // namespace vesk::models

namespace vesk::setup {

// One opening of the add-printer wizard over `parent`'s window: a view model of its own, loaded
// before and disposed after. Answers true after a successful finish. The print settings are
// reloaded after a profile change (PrintSettingsModel::reloadAfterProfileChange) after a
// successful finish, and also after a failed or cancelled one that already created a printer,
// since the engine's current printer has changed then too, so stale settings of the old printer
// are never flushed onto the new one; nothing is reloaded once `parent` is gone.
// `refreshPrinters` (the workspace's printer list, when there is a workspace) runs whatever the
// answer.
QCoro::Task<bool> showPrinterSetup(QWidget* parent, core::Scheduler& scheduler,
                                   models::PresetRepository& repository,
                                   models::PrintSettingsModel* printSettings, bool required,
                                   std::function<void()> refreshPrinters);

}  // namespace vesk::setup
