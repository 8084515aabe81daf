// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

namespace vesk::projects {

// Where a project to open came from.
enum class ProjectOpenSource {
    picked,    // the open dialog, or a file dropped onto the workspace
    recent,    // the recent list
    platform,  // the host asked
};

// The operator's answer to "the current project has unsaved changes".
enum class DirtyDocumentChoice { save, discard, cancel };

enum class RecoveryFlowResult { restored, failed, discarded };

}  // namespace vesk::projects
