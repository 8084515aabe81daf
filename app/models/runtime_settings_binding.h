// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

namespace vesk::models {

class AppState;
class PrintSettingsModel;

// Edits of the print settings model mark AppState's settings pending; AppState pushes them
// through the model before printing, saving, previews and recovery snapshots, and learns
// whether the push left anything pending. Both models must outlive the binding; unbind before
// either goes.
void bindRuntimeSettings(AppState& state, PrintSettingsModel& settings);
void unbindRuntimeSettings(AppState& state, PrintSettingsModel& settings);

}  // namespace vesk::models
