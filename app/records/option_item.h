// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QString>

namespace vesk::records {

// One selectable option offered by the engine (a RipOptionItem row): the value stored in the
// settings, the text shown for it, and a number where the list carries one (else 0).
struct OptionItem {
    QString value;
    QString label;
    double number = 0;

    bool operator==(const OptionItem&) const = default;
};

}  // namespace vesk::records
