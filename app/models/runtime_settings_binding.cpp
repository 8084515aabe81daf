// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "models/runtime_settings_binding.h"

#include "models/app_state.h"
#include "models/print_settings_model.h"

namespace vesk::models {

// Installs two lifecycle callbacks in the settings and one flush in the state, each capturing the
// other model by reference. The flush pushes first and then asks what is pending: nullopt means
// nothing, otherwise flushRefusal() is the answer. Unbinding clears both sides.
void bindRuntimeSettings(AppState& state, PrintSettingsModel& settings) {
    settings.bindRuntimeSettingsLifecycle([&state] { state.noteRuntimeSettingsFlushed(); },
                                          [&state] { state.noteRuntimeSettingsPending(); });
    state.setRuntimeSettingsFlush([&settings]() -> std::optional<QString> {
        settings.flushRuntimeSettings();
        if (!settings.runtimeSettingsPending()) {
            return std::nullopt;
        }
        return settings.flushRefusal();
    });
}

void unbindRuntimeSettings(AppState& state, PrintSettingsModel& settings) {
    state.setRuntimeSettingsFlush(nullptr);
    settings.clearRuntimeSettingsLifecycle();
}

}  // namespace vesk::models
