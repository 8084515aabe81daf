// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/logic/workspace_page_actions.h"

#include "features/workspace/logic/workspace_import_action.h"
#include "models/app_state.h"
#include "models/job_model.h"
#include "models/print_settings_model.h"

namespace vesk::workspace {

bool WorkspacePageActions::settingsPushed() const {
    settings.flushRuntimeSettings();
    return !settings.runtimeSettingsPending();
}

void WorkspacePageActions::activatePage(int index) const {
    if (index == jobs.activeJobIndex() || !settingsPushed()) {
        return;
    }
    jobs.activateJob(index);
    showActivePage(state, settings, index);
}

void WorkspacePageActions::removePage(int index) const {
    if (!settingsPushed()) {
        return;
    }
    jobs.removeJob(index);
    settings.loadSettings();
    const int active = jobs.activeJobIndex();
    models::PreviewPlanes* planes = state.previewPlanes();
    if (planes) {
        planes->invalidatePreview(active);
    }
    if (!jobs.jobs().isEmpty()) {
        syncPreviewModeFromSettings(state, settings);
        if (planes) {
            planes->generatePreview(settings.settings(), false, active);
        }
    }
}

void WorkspacePageActions::changePreviewMode(models::PreviewMode mode) const {
    settings.setPreviewPlane(mode == models::PreviewMode::white ? QStringLiteral("white")
                                                                : QStringLiteral("color"));
    if (models::PreviewPlanes* planes = state.previewPlanes()) {
        planes->setPreviewMode(mode);
        planes->generatePreview(settings.settings());
    }
}

}  // namespace vesk::workspace
