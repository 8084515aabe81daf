// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "records/layout_snapshot.h"

#include <cmath>

#include <QHashFunctions>

#include "abi/rip_field_bounds.h"
#include "abi/rip_setting_choices.h"
#include "core/numbers.h"

namespace vesk::records {

namespace {

// Derives repeat counts, a page-overflow verdict and a hash from the stored layout values. Columns
// and rows share effectiveCount(), each passing its own axis, and repeatExceedsPage() builds on
// those counts, so it judges the clamped count rather than the raw stored one. Nothing is cached;
// each call computes from the immutable values.
constexpr double kMinimumCellMM = 0.01;
constexpr double kMaxFillCount = 2147483647.0;

// Everything stays in double until the final, clamped count, so huge, infinite and NaN inputs
// give a defined result instead of an out-of-range conversion.
int effectiveCount(const QString& mode, qint64 arrayCount, const RipFieldBounds& arrayBounds,
                   double pageMM, double offsetMM, double cellMM, double spacingMM) {
    if (mode == rip_choice::kArray) {
        return static_cast<int>(
            core::clampTolerant(static_cast<double>(arrayCount), arrayBounds.lo, arrayBounds.hi));
    }
    // Any mode text other than the two known ones counts as a single image.
    if (mode != rip_choice::kFill) {
        return 1;
    }
    const double free = core::clampTolerant(pageMM - offsetMM, 0, HUGE_VAL);
    const double spacing = core::clampTolerant(spacingMM, 0, HUGE_VAL);
    // The minimum keeps the divisor below above zero when spacing is 0; a NaN cell fails the
    // comparison and takes the minimum too.
    const double cell = cellMM > kMinimumCellMM ? cellMM : kMinimumCellMM;
    // n cells need only n - 1 gaps, hence the extra spacing on top. With 600 mm free, cells of 100
    // and spacing 10, 610 / 110 gives 5: they use 540 mm, while six would need 650.
    const double count = std::floor((free + spacing) / (cell + spacing));
    return static_cast<int>(core::clampTolerant(count, 1, kMaxFillCount));
}

// Equal reals must hash equal; +0.0 and -0.0 differ in their bits.
double hashable(double value) {
    return value == 0 ? 0.0 : value;
}

}  // namespace

int LayoutSnapshot::effectiveLayoutColumns() const {
    return effectiveCount(_values.layoutRepeatMode, _values.layoutArrayColumns,
                          rip_field_bounds::layoutArrayColumns, _values.pageWidthMM,
                          _values.imageXMM, _values.imageWidthMM, _values.layoutArraySpacingMM);
}

int LayoutSnapshot::effectiveLayoutRows() const {
    return effectiveCount(_values.layoutRepeatMode, _values.layoutArrayRows,
                          rip_field_bounds::layoutArrayRows, _values.pageHeightMM, _values.imageYMM,
                          _values.imageHeightMM, _values.layoutArraySpacingMM);
}

bool LayoutSnapshot::repeatExceedsPage() const {
    if (_values.layoutRepeatMode != rip_choice::kArray) {
        return false;
    }
    // Absorbs rounding in the sum, so a layout that exactly fills the page is not reported.
    constexpr double kToleranceMM = 1e-6;
    const double spacing = _values.layoutArraySpacingMM;
    const auto exceeds = [&](double pageMM, double offsetMM, double cellMM, int count) {
        const double used = offsetMM + count * cellMM + (count - 1) * spacing;
        // A page size of zero or less never counts as exceeded. With page 300, offset 10 and three
        // cells of 100 without spacing, 310 is used and the result is true.
        return pageMM > 0 && used > pageMM + kToleranceMM;
    };
    return exceeds(_values.pageWidthMM, _values.imageXMM, _values.imageWidthMM,
                   effectiveLayoutColumns()) ||
           exceeds(_values.pageHeightMM, _values.imageYMM, _values.imageHeightMM,
                   effectiveLayoutRows());
}

size_t qHash(const LayoutSnapshot& s, size_t seed) {
    // Hash only fields that operator== compares; any other would let equal snapshots hash
    // differently. Each real goes through hashable() for the same reason.
    return qHashMulti(
        seed, hashable(s.pageWidthMM()), hashable(s.pageHeightMM()), hashable(s.imageXMM()),
        hashable(s.imageYMM()), hashable(s.imageWidthMM()), hashable(s.imageHeightMM()),
        s.imageRotationDegrees(), s.effectiveMirrorHorizontal(), s.keepAspectRatio(),
        hashable(s.imageSourceAspectRatio()), s.unitSystem(), s.layoutRepeatMode(),
        s.layoutArrayColumns(), s.layoutArrayRows(), hashable(s.layoutArraySpacingMM()));
}

}  // namespace vesk::records
