// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "features/workspace/logic/workspace_page_actions.h"

#include "features/workspace/logic/artwork_import_steps.h"
#include "models/app_state.h"
#include "models/job_model.h"
#include "models/print_settings_model.h"

namespace vesk::workspace {

void WorkspacePageActions::activatePage(int index) const {
    // The index comparison comes first, so choosing the page that is already active never reaches
    // activateJob(); a false from activateJob() leaves settings and preview as they were.
    if (index == jobs.activeJobIndex() || !jobs.activateJob(index)) {
        return;
    }
    showActivePage(state, settings, index);
}

void WorkspacePageActions::removePage(int index) const {
    if (!jobs.removeJob(index)) {
        return;
    }
    // The settings are loaded again before the preview mode and the rendering below read them.
    settings.loadSettings();
    // Read after the removal, because removing a page can change which index is active.
    const int active = jobs.activeJobIndex();
    models::PreviewPlanes& planes = state.previewPlanes();
    planes.invalidatePreview(active);
    // When the last page went, the preview is only dropped, as no page is left to render.
    if (!jobs.jobs().isEmpty()) {
        syncPreviewModeFromSettings(state, settings);
        planes.generatePreview(settings.settings(), false, active);
    }
}

void WorkspacePageActions::changePreviewMode(models::PreviewMode mode) const {
    // The plane goes into the settings first, since generatePreview() is handed
    // settings.settings() two lines on.
    settings.setPreviewPlane(models::previewPlaneOfMode(mode));
    state.previewPlanes().setPreviewMode(mode);
    state.previewPlanes().generatePreview(settings.settings());
}

}  // namespace vesk::workspace
