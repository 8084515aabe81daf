// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include "output/output_selection.h"

struct RipController;

namespace vesk::engine {

// The selection as the print settings carry it: the printer is the driver that `printerDriver`
// names, the quality its resolution `resolution`, the ink the CMYK profile of
// `effectiveCmykProfilePath` (else `cmykProfilePath`) with the settings' calibration, and the
// printer's connection `printerQueue`: a queue name or ipp:// address, "tcp://host:port", a
// host and port for a raw TCP driver, or the print-to-file marker.
class SettingsOutputSelection final : public output::OutputSelection {
public:
    explicit SettingsOutputSelection(const RipController& controller) : _controller(controller) {}

    output::SelectedOutput current() const override;

private:
    const RipController& _controller;
};

}  // namespace vesk::engine
