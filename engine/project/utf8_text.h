// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <string>
#include <string_view>

namespace vesk::engine {

// Strict UTF-8: no overlong forms, surrogates or truncated sequences.
bool isValidUtf8(std::string_view text);

// The text with every byte that is not part of valid UTF-8 replaced by U+FFFD, for names made
// from file names, which on Linux are any bytes. The application reads engine texts strictly.
std::string toValidUtf8(std::string_view text);

}  // namespace vesk::engine
