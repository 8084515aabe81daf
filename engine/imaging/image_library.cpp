// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "imaging/image_library.h"

#include <mutex>

namespace vesk::engine::imaging {

namespace {

void killWhenStopped(VipsImage* image, VipsProgress*, void* stop) {
    if (static_cast<Stop>(stop)->load()) {
        vips_image_set_kill(image, TRUE);
    }
}

}  // namespace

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

const std::atomic<bool>& neverStopped() {
    static const std::atomic<bool> never{false};
    return never;
}

void fail(const std::string& what, Stop stop) {
    const std::string reason = takeLibraryError();
    if (stopRequested(stop)) {
        throw ImagingError(what + ": it was stopped.", true);
    }
    throw ImagingError(reason.empty() ? what + "." : what + ": " + reason);
}

StopHook::StopHook(VipsImage* image, Stop stop) {
    if (image == nullptr || stop == nullptr) {
        return;
    }
    // Progress is reported on this image however far down the pipeline is evaluated.
    vips_image_set_progress(image, TRUE);
    _handler = g_signal_connect(image, "eval", G_CALLBACK(killWhenStopped),
                                const_cast<std::atomic<bool>*>(stop));
    _image = VIPS_IMAGE(g_object_ref(image));
}

StopHook::~StopHook() {
    if (_image != nullptr) {
        g_signal_handler_disconnect(_image, _handler);
        g_object_unref(_image);
    }
}

}  // namespace vesk::engine::imaging
