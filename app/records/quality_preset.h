// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QString>

namespace vesk::records {

// A quality choice for the selected printer; `resolution` comes from the quality's editor draft
// and is "" when that draft cannot be read.
struct QualityPreset {
    QString ref;
    QString name;
    QString resolution;
    bool compatible = false;

    bool operator==(const QualityPreset&) const = default;
};

}  // namespace vesk::records
