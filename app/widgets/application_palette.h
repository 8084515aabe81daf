// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <QPalette>

namespace vesk::widgets {

// The application's light or dark palette, made from the colour roles of its scheme.
QPalette applicationPalette(bool dark);

}  // namespace vesk::widgets
