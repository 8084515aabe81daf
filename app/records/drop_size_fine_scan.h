// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <limits>

#include <QString>
#include <QStringList>

namespace vesk::records {

// What the engine offers for a drop-size fine scan at the current resolution.
struct NativeDropSizeFineScanOptions {
    QStringList channels;
    // NaN where the resolution has no such drop level.
    double dropSize1 = std::numeric_limits<double>::quiet_NaN();
    double dropSize2 = std::numeric_limits<double>::quiet_NaN();
    double dropSize3 = std::numeric_limits<double>::quiet_NaN();
    // 1 rules out comparing levels 2 and 3.
    int dropModeCode = 0;
    bool available = false;
    bool counterpartSelectable = false;
    // Bit value 1: level 2 may be compared with level 1; bit value 2: level 3 may.
    int counterpartMask = 0;
};

// The fine-scan dialog's choice. The engine picks the file, so the bridge never sends
// outputPath.
struct DropSizeFineScanExportRequest {
    QString outputPath;
    QString channel;
    // 0: level 1 against 2; 1: level 1 against 3; 2: level 2 against 3.
    int compareMode = 0;
    // Ink density as a fraction, 0.01 to 1.
    double density = 1.0;

    bool operator==(const DropSizeFineScanExportRequest&) const = default;
};

}  // namespace vesk::records
