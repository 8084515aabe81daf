// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "preview/vips_image.h"

#include "imaging/image_library.h"
#include "preview/soft_proof_job.h"

namespace vesk::engine {

namespace {

// Lets a stop flag end a libvips evaluation: the watch connects killWhenStopped to the image's
// eval signal, so a progress report that finds the flag true kills the image.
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
    // No reference is taken, so the image must outlive the watch.
    _image = image;
}

VipsStopWatch::~VipsStopWatch() {
    // Still null when the constructor returned early, as no handler was connected then.
    if (_image != nullptr) {
        g_signal_handler_disconnect(_image, _handler);
    }
}

void VipsImageRef::fail(const std::string& what) {
    const std::string detail = imaging::takeLibraryError();
    throw SoftProofError(detail.empty() ? what + "." : what + ": " + detail);
}

}  // namespace vesk::engine
