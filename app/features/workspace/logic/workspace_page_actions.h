// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QString>

#include "models/preview_planes.h"

namespace vesk::models {
class AppState;
class JobModel;
class PrintSettingsModel;
}  // namespace vesk::models

namespace vesk::workspace {

// What the pane does with the open project's pages and its preview mode, over the shared
// models. Page activation and removal do nothing at all, silently, when the pages model cannot
// push the pending print settings first.
struct WorkspacePageActions {
    models::AppState& state;
    models::PrintSettingsModel& settings;
    models::JobModel& jobs;

    // Makes page `index` active with its settings and preview mode, and renders its preview.
    // The active page does nothing.
    void activatePage(int index) const;
    // Removes page `index` without asking; the preview is dropped and, while pages remain,
    // rendered anew for the page that is active then.
    void removePage(int index) const;
    // The operator's choice of planes: stored in the settings (Overlay as "color") and shown.
    void changePreviewMode(models::PreviewMode mode) const;
};

}  // namespace vesk::workspace
