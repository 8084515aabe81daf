// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

namespace vesk::records {

// One printer the engine enumerated. The application keeps nothing of the row but its existence.
struct PrinterInfo {
    bool operator==(const PrinterInfo&) const = default;
};

}  // namespace vesk::records
