// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/setup/logic/printer_setup_texts.h"

#include "features/setup/logic/printer_setup_view_model.h"
#include "l10n/app_strings.h"
#include "records/preset_models.h"

namespace vesk::setup {

// The codes are compared as whole strings; a text that merely contains one of them gets the
// general wording.
QString setupErrorText(const l10n::AppStrings& strings, const QString& error) {
    if (error == PrinterSetupViewModel::kQueueDisappeared) {
        return strings.queueDisappeared();
    }
    if (error == PrinterSetupViewModel::kDuplicateQueue) {
        return strings.duplicateQueue();
    }
    return strings.setupFailed() + QStringLiteral(": ") + error;
}

// Only an empty name falls back to the id; one made of spaces is kept.
QString queueTitle(const records::SupportedPrinterQueue& queue) {
    return queue.displayName.isEmpty() ? queue.id : queue.displayName;
}

// {"A", "", "B"} gives "A · B", and all parts empty give an empty string without a separator.
QString joinedNonEmpty(std::initializer_list<QString> parts) {
    QStringList shown;
    for (const QString& part : parts) {
        if (!part.isEmpty()) {
            shown.append(part);
        }
    }
    return shown.join(QStringLiteral(" · "));
}

}  // namespace vesk::setup
