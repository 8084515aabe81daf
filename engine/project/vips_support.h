// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// What the imaging code shares over libvips: start-up, an owning image handle, error texts and
// cancelling a pipeline while it runs.
#pragma once

#include <atomic>
#include <string>
#include <vips/vips.h>

namespace vesk::engine::vips {

// Starts libvips once per process (the imaging core's start); throws ProjectError when it
// cannot.
void ensureStarted();

class Image {
public:
    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image() {
        if (_image != nullptr) {
            g_object_unref(_image);
        }
    }
    VipsImage** out() { return &_image; }
    VipsImage* get() const { return _image; }

private:
    VipsImage* _image = nullptr;
};

// libvips keeps its messages in one shared buffer: takes ours (its first line) and clears it.
std::string takeError();

// Throws ProjectError "<what>: <libvips' reason>.", or the cancellation text once `cancelled`
// is true (the reason is then only that the pipeline was stopped).
[[noreturn]] void fail(const std::string& what, const std::atomic<bool>& cancelled);
[[noreturn]] void fail(const std::string& what);

// Stops the pipeline that computes `image` once `cancelled` turns true: libvips checks between
// tiles, so a long decode or encode ends within moments. `cancelled` must outlive the image.
void stopWhen(VipsImage* image, const std::atomic<bool>& cancelled);

// A flag that never turns true, for work that nobody cancels.
const std::atomic<bool>& neverCancelled();

}  // namespace vesk::engine::vips
