// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "widgets/display_units.h"

#include "core/numbers.h"

namespace vesk::widgets {

// Turns stored lengths and units into field text; conversion comes before rounding, so 254 mm in
// imperial units is formatted as 10.
QString DisplayUnits::lengthText(double mm, int decimals) const {
    return core::formatFixed(lengthToDisplay(mm), decimals);
}

QString DisplayUnits::withUnit(const QString& label, const QString& unit) {
    return label + QStringLiteral(" (") + unit + u')';
}

}  // namespace vesk::widgets
