// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Whether the active page can print, decided in one place: the compatibility the workspace shows
// reads the presets' part of it, a print's start the whole of it, in the same order.
#pragma once

#include <string>

#include "jobs/output_selection.h"
#include "jobs/page_job_builder.h"
#include "settings/page_settings.h"

namespace vesk::engine {

class WorkspaceSelection;

// The first thing that stops a print of the active page.
struct PrintRefusal {
    enum class Stage {
        none,
        // The output is carrying out a run.
        busy,
        // The settings do not fit the selected presets ("Incompatible preset: …").
        presets,
        // The selection lacks a printer, a quality or an ink: what the operator chooses next.
        selection,
        // The project has no page, or the page does not print at the selected raster.
        page,
        // The selected printer's connection does not take this print.
        target,
    };

    Stage stage = Stage::none;
    std::string reason;

    // As a start answers it: what the selection lacks as it stands, every other refusal as
    // "error: <reason>"; "" when nothing stops the print.
    std::string startAnswer() const;
};

// Whether the selected presets let the page print: the current settings against the selected
// presets, then what the selection still lacks for a print.
PrintRefusal presetRefusal(const WorkspaceSelection& selection, const PageSettings& current,
                           const output::SelectedOutput& selected);

// What a print of the active page asks for.
struct PrintRequest {
    bool outputRunning = false;
    bool hasPage = false;
    // To a file the operator chose, not to the printer's own connection.
    bool toFile = false;
};

// Whether the active page prints now: the output already running, then presetRefusal, the
// page (none, an artwork without a size, more dots a side than a page may have), and the
// printer's connection.
PrintRefusal printRefusal(const PrintRequest& request, const WorkspaceSelection& selection,
                          const PageSettings& current, const PageJobBuilder& jobs);

}  // namespace vesk::engine
