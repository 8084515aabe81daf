// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "imaging/image_library.h"

#include <mutex>
#include <vips/vips.h>

namespace vesk::engine::imaging {

bool startImageLibrary() noexcept {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] { started = VIPS_INIT("vesk-rip-engine") == 0; });
    return started;
}

void requireImageLibrary() {
    if (!startImageLibrary()) {
        throw ImagingError(kLibraryNotStarted);
    }
}

std::string takeLibraryError() {
    char* raw = vips_error_buffer_copy();
    std::string text = raw == nullptr ? std::string() : std::string(raw);
    g_free(raw);
    if (const auto end = text.find('\n'); end != std::string::npos) {
        text.resize(end);
    }
    return text;
}

}  // namespace vesk::engine::imaging
