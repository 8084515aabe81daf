// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <string>

#include "output/delivery/output_sink.h"
#include "output/stream/print_job.h"

namespace vesk::engine::output {

// What the selected printer, ink and quality give the output.
struct SelectedOutput {
    // A printer is selected: everything about it below is filled in.
    bool printerSelected = false;
    // What a print still lacks, as the answer the operator is shown ("An ink preset must be
    // selected."); "" when printer, ink and quality are all selected.
    std::string missing;
    // The printer's cleaning state is kept under this key.
    std::string printerKey;
    std::string printerName;
    // Where the printer's jobs go.
    Target target;
    // The quality's raster (the driver's first resolution while no quality is selected), with
    // the printer's channels and their inks.
    Raster raster;
    // The driver's maintenance actions, as bits (1 nozzle check, 2 head cleaning, 4 power
    // cleaning).
    int maintenanceActions = 0;
    double defaultPageWidthMM = 0;
    double defaultPageHeightMM = 0;
};

// The source of the current selection.
class OutputSelection {
public:
    virtual ~OutputSelection() = default;
    virtual SelectedOutput current() const = 0;
};

}  // namespace vesk::engine::output
