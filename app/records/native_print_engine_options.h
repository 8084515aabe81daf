// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QList>

#include "records/option_item.h"

namespace vesk::records {

// The print-engine options of a printer at a resolution, each list in the engine's order with at
// most 256 entries. An input slot's number is the widest page it takes, in millimetres.
struct NativePrintEngineOptions {
    QList<OptionItem> inputSlots;
    QList<OptionItem> dithers;
    QList<OptionItem> weaves;
    QList<OptionItem> directions;
    bool featherSupported = false;

    bool operator==(const NativePrintEngineOptions&) const = default;
};

}  // namespace vesk::records
