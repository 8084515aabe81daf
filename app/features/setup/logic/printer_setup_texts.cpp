// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/setup/logic/printer_setup_texts.h"

#include "features/setup/logic/printer_setup_view_model.h"
#include "l10n/app_strings.h"

namespace vesk::setup {

QString setupErrorText(const l10n::AppStrings& strings, const QString& error) {
    if (error == PrinterSetupViewModel::kQueueDisappeared) {
        return strings.queueDisappeared();
    }
    if (error == PrinterSetupViewModel::kDuplicateQueue) {
        return strings.duplicateQueue();
    }
    return strings.setupFailed() + QStringLiteral(": ") + error;
}

}  // namespace vesk::setup
