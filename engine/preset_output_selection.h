// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include "output/output_selection.h"

struct RipController;

namespace vesk::engine {

// The selection of the controller's preset store: the selected user printer (its driver,
// channel mapping and connection: its queue, its TCP host and port, or a file when its output
// target says so), the selected quality's resolution and dither, and the selected ink's
// calibration row for that driver and resolution.
class PresetOutputSelection final : public output::OutputSelection {
public:
    explicit PresetOutputSelection(const RipController& controller) : _controller(controller) {}

    output::SelectedOutput current() const override;

private:
    const RipController& _controller;
};

}  // namespace vesk::engine
