// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "project/vips_support.h"

#include <mutex>

#include "project/project_error.h"

namespace vesk::engine::vips {

namespace {

void onEval(VipsImage* image, VipsProgress*, gpointer cancelled) {
    if (static_cast<const std::atomic<bool>*>(cancelled)->load()) {
        vips_image_set_kill(image, TRUE);
    }
}

}  // namespace

void ensureStarted() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (VIPS_INIT("vesk-rip-engine") != 0) {
            throw ProjectError("The image library could not be started.");
        }
    });
}

std::string takeError() {
    char* raw = vips_error_buffer_copy();
    std::string text = raw == nullptr ? std::string() : std::string(raw);
    g_free(raw);
    if (const auto end = text.find('\n'); end != std::string::npos) {
        text.resize(end);
    }
    return text;
}

void fail(const std::string& what, const std::atomic<bool>& cancelled) {
    const std::string detail = takeError();
    if (cancelled.load()) {
        throw ProjectError("The document load was cancelled.");
    }
    throw ProjectError(detail.empty() ? what + "." : what + ": " + detail);
}

void fail(const std::string& what) {
    fail(what, neverCancelled());
}

void stopWhen(VipsImage* image, const std::atomic<bool>& cancelled) {
    vips_image_set_progress(image, TRUE);
    g_signal_connect(image, "eval", G_CALLBACK(onEval), const_cast<std::atomic<bool>*>(&cancelled));
}

const std::atomic<bool>& neverCancelled() {
    static const std::atomic<bool> never{false};
    return never;
}

}  // namespace vesk::engine::vips
