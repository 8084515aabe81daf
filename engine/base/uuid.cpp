// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "base/uuid.h"

#include <glib.h>
#include <uuid/uuid.h>

namespace vesk::engine {

std::string newUuid() {
    uuid_t bytes;
    uuid_generate_random(bytes);
    char text[UUID_STR_LEN];
    uuid_unparse_lower(bytes, text);
    return text;
}

bool isUuid(std::string_view text) {
    // GLib reads the text up to a NUL, so the length is checked first.
    return text.size() == 36 && text.find('\0') == std::string_view::npos &&
           g_uuid_string_is_valid(std::string(text).c_str()) != FALSE;
}

}  // namespace vesk::engine
