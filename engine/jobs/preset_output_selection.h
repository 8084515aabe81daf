// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include "jobs/output_selection.h"
#include "jobs/page_job_builder.h"

struct RipController;

namespace vesk::engine {

// The selection of the controller's preset store: the selected user printer (its driver,
// channel mapping and connection: its queue, its TCP host and port, or a file when its output
// target says so) and the selected quality's resolution and dither. The selected ink only has to
// have a calibration row for that driver and resolution: the selection writes the row into the
// page's settings, which every job reads its colour from.
class PresetOutputSelection final : public output::OutputSelection {
public:
    explicit PresetOutputSelection(const RipController& controller) : _controller(controller) {}

    output::SelectedOutput current() const override;

private:
    const RipController& _controller;
};

// The jobs of the active page, from its applied settings on the selected printer.
PageJobBuilder activePageJobs(const RipController& controller);

}  // namespace vesk::engine
