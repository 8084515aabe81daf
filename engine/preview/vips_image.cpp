// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "preview/vips_image.h"

#include <algorithm>
#include <mutex>

#include "preview/soft_proof_job.h"

namespace vesk::engine {

void ensureVipsStarted() {
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] { started = VIPS_INIT("vesk-rip-engine") == 0; });
    if (!started) {
        throw SoftProofError("The image library could not be started.");
    }
}

void VipsImageRef::fail(const std::string& what) {
    // libvips keeps its messages in one shared buffer; take them and clear it.
    char* raw = vips_error_buffer_copy();
    std::string detail = raw == nullptr ? std::string() : std::string(raw);
    g_free(raw);
    detail.resize(std::min(detail.find('\n'), detail.size()));
    throw SoftProofError(detail.empty() ? what + "." : what + ": " + detail);
}

}  // namespace vesk::engine
