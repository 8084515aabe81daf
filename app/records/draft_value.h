// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <optional>

#include <QString>

#include "abi/rip_preset_draft_fields.h"

// How the values of the preset draft lists (abi/rip_preset_draft_fields.h) are typed in the
// records, and the members and changes made from them.
namespace vesk::records::draft_value {
using Text = QString;
using Flag = bool;
using Int = int;
using Real = double;
}  // namespace vesk::records::draft_value

#define VESK_DRAFT_MEMBER(kind, name, engine, bounds) ::vesk::records::draft_value::kind name{};
#define VESK_DRAFT_CHANGE(kind, name, engine, bounds) \
    std::optional<::vesk::records::draft_value::kind> name{};
