// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include "jobs/output_selection.h"
#include "jobs/page_job_builder.h"
#include "project/project_limits.h"
#include "settings/page_settings.h"

namespace vesk::engine {

class WorkspaceSelection;

// The workspace's selection as the output takes it: the selected user printer (its driver,
// channel mapping and connection: its queue, its TCP host and port, or a file when its output
// target says so) and the selected quality's resolution and dither. The selected ink only has to
// have a calibration row for that driver and resolution: the selection writes the row into the
// page's settings, which every job reads its colour from.
class PresetOutputSelection final : public output::OutputSelection {
public:
    explicit PresetOutputSelection(const WorkspaceSelection& selection) : _selection(selection) {}

    output::SelectedOutput current() const override;

private:
    const WorkspaceSelection& _selection;
};

// The jobs of the active page, from its current settings on the selection.
PageJobBuilder activePageJobs(const PageSettings& current, const WorkspaceSelection& selection,
                              const ProjectLimits& limits);

}  // namespace vesk::engine
