// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "project/utf8_text.h"

#include <glib.h>

namespace vesk::engine {

// Passes the length to GLib explicitly, so the view need not end in NUL.
bool isValidUtf8(std::string_view text) {
    return g_utf8_validate_len(text.data(), text.size(), nullptr) != FALSE;
}

}  // namespace vesk::engine
