// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/setup/printer_setup_flow.h"

#include <memory>

#include <QPointer>

#include "features/setup/logic/printer_setup_view_model.h"
#include "features/setup/printer_setup_dialog.h"
#include "models/print_settings_model.h"
#include "widgets/dialog_await.h"
#include "widgets/dialog_barrier.h"

namespace vesk::setup {

// The coroutine frame owns the model and the callback but holds the scheduler and the repository
// by reference, so both must outlive the wait.
QCoro::Task<bool> showPrinterSetup(QWidget* parent, core::Scheduler& scheduler,
                                   models::PresetRepository& repository,
                                   models::PrintSettingsModel* printSettings, bool required,
                                   std::function<void()> refreshPrinters) {
    // Parent, settings and dialog may all be destroyed while the wizard is open; these pointers
    // then read null after the wait.
    const QPointer<QWidget> owner(parent);
    const QPointer<models::PrintSettingsModel> settings(printSettings);
    const auto model = std::make_unique<PrinterSetupViewModel>(scheduler, repository, required);
    model->load();
    const QPointer<PrinterSetupDialog> dialog(new PrinterSetupDialog(scheduler, parent));
    dialog->setModel(model.get());
    // Only the optional wizard may be put away with a click beside it; that counts as Cancel.
    if (!required) {
        widgets::closeOnOutsideClick(dialog);
    }
    const bool finished = co_await widgets::openAndAwait(dialog) == QDialog::Accepted;
    const bool created = !model->createdPrinters().empty();
    if (dialog) {
        // The steps refer to the model, which dies with this coroutine, so they are taken away
        // first.
        dialog->setModel(nullptr);
        // Deferred, because the wait may end inside a handler of the dialog, such as cancel(),
        // which still writes a member afterwards.
        dialog->deleteLater();
    }
    model->dispose();
    if (owner && (finished || created) && settings) {
        settings->reloadAfterProfileChange();
    }
    if (refreshPrinters) {
        refreshPrinters();
    }
    co_return finished;
}

}  // namespace vesk::setup
