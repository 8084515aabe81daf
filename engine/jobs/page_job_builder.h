// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "jobs/output_selection.h"
#include "output/stream/print_job.h"
#include "preview/fine_scan.h"
#include "preview/soft_proof_job.h"
#include "project/project_limits.h"
#include "settings/page_settings.h"

namespace vesk::engine {

// The one place the jobs of the active page take what they share: the placement and its
// repeats, the plate rules, the colour inputs and the white inputs. The print, the soft proof,
// maintenance and the fine scan all start here, so none of them reads a setting of its own.
//
// Everything comes from the page's applied settings, on the selected printer's raster. The
// colour inputs among them are the selected ink's calibration for the printer and quality: the
// selection writes them into the settings, and so does every page activation and project open,
// so the page shown is always the page printed with what the header names.
class PageJobBuilder {
public:
    PageJobBuilder(const PageSettings& applied, output::SelectedOutput selected,
                   const ProjectLimits& limits);

    const imaging::PageInputs& inputs() const { return _inputs; }
    const output::SelectedOutput& selected() const { return _selected; }

    // The page as the printer takes it.
    output::PageJob printJob(std::filesystem::path artwork, std::string name, int copies) const;
    // The printer's part alone: what maintenance prints with.
    output::PageJob printerJob(std::string name) const;
    // One plane of the page's cell; the artwork's pixel size scales a cell the layout has not
    // sized yet.
    SoftProofJob proofJob(SoftProofPlane plane, std::filesystem::path artwork, int widthPx,
                          int heightPx) const;
    // What a drop-size fine scan can compare on the selected printer's raster: its ink
    // channels as mapped and the drop sizes of its resolution.
    FineScanOptions fineScanOptions() const;

private:
    output::SelectedOutput _selected;
    imaging::PageInputs _inputs;
    // The plates the page prints, in the order the layer order lays them down.
    std::vector<prn::Plate> _plates;
};

}  // namespace vesk::engine
