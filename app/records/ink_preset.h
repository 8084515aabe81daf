// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QString>

namespace vesk::records {

// An ink choice for the selected printer; `ref` is the preset reference text (origin:id).
struct InkPreset {
    QString ref;
    QString name;
    QString detail;
    bool compatible = false;

    bool operator==(const InkPreset&) const = default;
};

}  // namespace vesk::records
