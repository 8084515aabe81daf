// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "models/preset_repository.h"

#include "core/errors.h"
#include "l10n/app_strings.h"
#include "models/settings_sync.h"

namespace vesk::models {

// Turns a refusal from the registered print settings into an exception, so the caller stops before
// its own engine change.
void PresetRepository::pushPendingEdits() {
    if (_pendingEdits != nullptr && _pendingEdits->pushRuntimeSettings()) {
        throw core::StateError(l10n::AppStrings::current().settingsSaveFailed());
    }
}

}  // namespace vesk::models
