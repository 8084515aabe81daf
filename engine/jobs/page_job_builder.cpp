// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "jobs/page_job_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "abi/rip_setting_choices.h"
#include "imaging/colour_management.h"
#include "imaging/plate_rules.h"

namespace vesk::engine {

namespace {

// The repeats the layout really produces across or down (fill takes what fits).
int repeats(const std::string& mode, int stored, double page, double offset, double cell,
            double spacing) {
    // An array takes the stored count whether or not that many cells fit the page; a stored 0
    // becomes 1 and 1200 becomes 999.
    if (mode == rip_choice::kArray) {
        return std::clamp(stored, 1, 999);
    }
    // Every mode other than array and fill places a single cell.
    if (mode != rip_choice::kFill) {
        return 1;
    }
    // n cells need n cell sizes but only n - 1 gaps, so one gap is added to the free length before
    // dividing by cell plus gap. A page of 100 with offset 10, cell 20 and spacing 5 gives (90 +
    // 5) / (20 + 5) = 3.8, so 3 cells, which take 70 of the 90; a fourth would need 95.
    const double free = std::max(page - offset, 0.0);
    const double gap = std::max(spacing, 0.0);
    // Keeps the divisor above zero while the cell has no size and the spacing is 0.
    const double size = cell > 0.01 ? cell : 0.01;
    const double count = std::floor((free + gap) / (size + gap));
    // At least one cell is placed, even when it is larger than the page. The upper bound is the
    // largest 32-bit int and has to be applied before the cast, because converting a double beyond
    // int's range is undefined.
    return static_cast<int>(std::clamp(count, 1.0, 2147483647.0));
}

imaging::PageInputs inputsOf(const PageSettings& s, const output::SelectedOutput& selected) {
    imaging::PageInputs in;
    imaging::Placement& place = in.placement;
    // A page size that is not positive falls back to the printer's default, for width and height
    // separately.
    place.pageWidthMM = s.pageWidthMM > 0 ? s.pageWidthMM : selected.defaultPageWidthMM;
    place.pageHeightMM = s.pageHeightMM > 0 ? s.pageHeightMM : selected.defaultPageHeightMM;
    place.xMM = s.imageXMM;
    place.yMM = s.imageYMM;
    place.widthMM = s.imageWidthMM;
    place.heightMM = s.imageHeightMM;
    place.rotationDegrees = s.imageRotationDegrees;
    place.mirror = s.effectiveMirrorHorizontal;
    // The repeats read the page size, offset and cell size back from the placement, so those
    // fields have to be filled before this point.
    place.columns = repeats(s.layoutRepeatMode, s.layoutArrayColumns, place.pageWidthMM, place.xMM,
                            place.widthMM, s.layoutArraySpacingMM);
    place.rows = repeats(s.layoutRepeatMode, s.layoutArrayRows, place.pageHeightMM, place.yMM,
                         place.heightMM, s.layoutArraySpacingMM);
    // The same floor at 0 that the fill count uses, so the cells are spaced by the gap they were
    // counted with.
    place.spacingMM = std::max(s.layoutArraySpacingMM, 0.0);

    imaging::ColorSettings& color = in.color;
    color.iccProfile = s.effectiveCmykProfilePath;
    color.intent = imaging::renderingIntentNamed(s.renderingIntent);
    color.blackPointCompensation = s.blackPointCompensation;
    color.tone = imaging::toneOf(s);
    color.inks = imaging::inkDensitiesOf(s);

    in.white.mode = imaging::whiteModeNamed(s.whitePlateMode);
    in.white.chokeMM = std::max(s.whiteChokeMM, 0.0);
    in.white.density = s.whiteDensity;
    in.removeWhiteBackground = s.removeWhiteBackground;
    in.whiteBackgroundThreshold = s.whiteBackgroundThreshold;
    // Only the two single-plate modes switch a plate off; any other value prints both colour and
    // white.
    in.printsColor = s.printContentMode != rip_choice::kWhiteOnly;
    in.printsWhite = s.printContentMode != rip_choice::kColorOnly;
    return in;
}

}  // namespace

// The inputs are built from the member, because the parameter has already been moved from. This
// depends on _selected being declared before _inputs in the class, since members are initialised
// in declaration order.
PageJobBuilder::PageJobBuilder(const PageSettings& applied, output::SelectedOutput selected,
                               const ProjectLimits& limits)
    : _selected(std::move(selected)), _inputs(inputsOf(applied, _selected)) {
    _inputs.wholeDecodePixels = limits.wholeDecodePixels;
    // White over colour: the colour goes down first and the white on top of it; white under
    // colour the other way round.
    const bool colorFirst = applied.effectiveLayerOrder != rip_choice::kWhiteUnderColor;
    for (const prn::Plate plate : colorFirst ? std::array{prn::Plate::color, prn::Plate::white}
                                             : std::array{prn::Plate::white, prn::Plate::color}) {
        // Leaving a plate out does not disturb the order of the other: white-only content with
        // colour first gives just the white plate.
        if (plate == prn::Plate::color ? _inputs.printsColor : _inputs.printsWhite) {
            _plates.push_back(plate);
        }
    }
}

// Sets only the name, printer and raster; the page inputs, artwork, plates and copies stay as
// PageJob constructs them until printJob fills them.
output::PageJob PageJobBuilder::printerJob(std::string name) const {
    output::PageJob job;
    job.name = std::move(name);
    job.printer = _selected.printerName;
    job.raster = _selected.raster;
    return job;
}

output::PageJob PageJobBuilder::printJob(std::filesystem::path artwork, std::string name,
                                         int copies) const {
    output::PageJob job = printerJob(std::move(name));
    // Assigns only the PageInputs base of the job, so the name, printer and raster set by
    // printerJob are kept.
    static_cast<imaging::PageInputs&>(job) = _inputs;
    job.artwork = std::move(artwork);
    job.plates = _plates;
    job.copies = copies;
    return job;
}

SoftProofJob PageJobBuilder::proofJob(SoftProofPlane plane, std::filesystem::path artwork,
                                      int widthPx, int heightPx) const {
    SoftProofJob job;
    // The proof copies the same inputs as printJob, so a setting added to them reaches both
    // without a change here.
    static_cast<imaging::PageInputs&>(job) = _inputs;
    job.plane = plane;
    job.artworkFile = std::move(artwork);
    job.artworkWidthPx = widthPx;
    job.artworkHeightPx = heightPx;
    return job;
}

FineScanOptions PageJobBuilder::fineScanOptions() const {
    // The engine:: is needed: inside the class the plain name finds this member function, which
    // takes no arguments, and hides the free one.
    return engine::fineScanOptions(_selected.raster.mapping, _selected.raster.dropSizesPl);
}

}  // namespace vesk::engine
