// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <string_view>

namespace vesk::engine {

// Strict UTF-8 (no overlong forms, surrogates, truncated sequences or NUL bytes), as the
// application reads every engine text.
bool isValidUtf8(std::string_view text);

}  // namespace vesk::engine
