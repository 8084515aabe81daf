// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "project/vips_support.h"

#include "imaging/image_library.h"
#include "project/project_error.h"

namespace vesk::engine::vips {

namespace {

// Turns libvips failures into ProjectError and lets a flag stop a running pipeline: stopWhen()
// connects this handler, which kills the image once the flag is set, and fail() then reports the
// cancellation instead of the libvips message.
void onEval(VipsImage* image, VipsProgress*, gpointer cancelled) {
    if (static_cast<const std::atomic<bool>*>(cancelled)->load()) {
        vips_image_set_kill(image, TRUE);
    }
}

}  // namespace

void ensureStarted() {
    if (!imaging::startImageLibrary()) {
        throw ProjectError(imaging::kLibraryNotStarted);
    }
}

std::string takeError() {
    return imaging::takeLibraryError();
}

void fail(const std::string& what, const std::atomic<bool>& cancelled) {
    // Taken even when cancelled, so the old message does not turn up in a later failure.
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
    // libvips emits "eval" only for images with progress switched on.
    vips_image_set_progress(image, TRUE);
    g_signal_connect(image, "eval", G_CALLBACK(onEval), const_cast<std::atomic<bool>*>(&cancelled));
}

const std::atomic<bool>& neverCancelled() {
    static const std::atomic<bool> never{false};
    return never;
}

}  // namespace vesk::engine::vips
