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

namespace {

void killWhenStopped(VipsImage* image, VipsProgress*, void* stop) {
    if (static_cast<const std::atomic<bool>*>(stop)->load()) {
        vips_image_set_kill(image, TRUE);
    }
}

}  // namespace

VipsStopWatch::VipsStopWatch(VipsImage* image, const std::atomic<bool>* stop) {
    if (image == nullptr || stop == nullptr) {
        return;
    }
    // Progress is reported on this image however far down the pipeline is evaluated.
    vips_image_set_progress(image, TRUE);
    _handler = g_signal_connect(image, "eval", G_CALLBACK(killWhenStopped),
                                const_cast<std::atomic<bool>*>(stop));
    _image = image;
}

VipsStopWatch::~VipsStopWatch() {
    if (_image != nullptr) {
        g_signal_handler_disconnect(_image, _handler);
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
