// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "jobs/print_refusal.h"

#include <utility>

#include "output/print_output.h"
#include "output/stream/print_job.h"
#include "presets/workspace_selection.h"

namespace vesk::engine {

namespace {

// Why the page cannot be printed at the selected raster; "" when it can.
std::string pageReason(const PageJobBuilder& jobs) {
    const imaging::Placement& place = jobs.inputs().placement;
    // Written as "not greater than 0" so that a NaN size is refused too; a test for "0 or less"
    // would let it through.
    if (!(place.widthMM > 0) || !(place.heightMM > 0)) {
        return "The artwork has no size on the page.";
    }
    return output::placementReason(place, jobs.selected().raster);
}

std::string targetReason(const output::Target& target, bool toFile) {
    // A print to a file needs no connection, so this comes before the checks on the target's kind.
    if (toFile) {
        return {};
    }
    if (target.kind == output::Target::Kind::file) {
        return "This printer prints to a file: choose where to save it.";
    }
    if (target.kind == output::Target::Kind::none) {
        return "The printer has no output connection.";
    }
    return {};
}

}  // namespace

// A missing selection is answered in its own words and every other refusal gets the prefix, as in
// "error: The printer has no output connection."
std::string PrintRefusal::startAnswer() const {
    switch (stage) {
        case Stage::none:
            return {};
        case Stage::selection:
            return reason;
        default:
            return "error: " + reason;
    }
}

PrintRefusal presetRefusal(const WorkspaceSelection& selection, const PageSettings& current,
                           const output::SelectedOutput& selected) {
    // Presets that do not fit the page are reported before a missing one, so a selection with both
    // problems gets the presets answer first.
    if (std::string why = selection.incompatibility(current); !why.empty()) {
        return {PrintRefusal::Stage::presets, std::move(why)};
    }
    if (!selected.missing.empty()) {
        return {PrintRefusal::Stage::selection, selected.missing};
    }
    return {};
}

// The first check that fails gives the answer, from a running output through presets, page and
// artwork to the target.
PrintRefusal printRefusal(const PrintRequest& request, const WorkspaceSelection& selection,
                          const PageSettings& current, const PageJobBuilder& jobs) {
    using Stage = PrintRefusal::Stage;
    if (request.outputRunning) {
        return {Stage::busy, output::PrintOutput::kRunning};
    }
    if (PrintRefusal refusal = presetRefusal(selection, current, jobs.selected());
        refusal.stage != Stage::none) {
        return refusal;
    }
    if (!request.hasPage) {
        return {Stage::page, "The project has no page to print."};
    }
    // Placement is checked only after presetRefusal has passed, so nothing is reported missing
    // from the selection and the raster is not the one that stands in while no quality is
    // selected.
    if (std::string why = pageReason(jobs); !why.empty()) {
        return {Stage::page, std::move(why)};
    }
    if (std::string why = targetReason(jobs.selected().target, request.toFile); !why.empty()) {
        return {Stage::target, std::move(why)};
    }
    return {};
}

}  // namespace vesk::engine
