// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <string>
#include <string_view>

namespace vesk::engine {

// A random (version 4) UUID in its lower-case 36-character form.
std::string newUuid();

// True for the canonical 8-4-4-4-12 hexadecimal form only, so a text that passes can name a
// folder: no separators, dots or other characters get through.
bool isUuid(std::string_view text);

}  // namespace vesk::engine
