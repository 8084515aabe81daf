// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The little of libvips the previews share: owning one image.
#pragma once

#include <atomic>
#include <string>
#include <utility>
#include <vips/vips.h>

namespace vesk::engine {

// While it lives, the evaluation of `image` is killed once `stop` reads true, so a long decode
// ends within moments; the evaluation then fails as any other would. Does nothing for a null
// stop.
class VipsStopWatch {
public:
    VipsStopWatch(VipsImage* image, const std::atomic<bool>* stop);
    VipsStopWatch(const VipsStopWatch&) = delete;
    VipsStopWatch& operator=(const VipsStopWatch&) = delete;
    ~VipsStopWatch();

private:
    VipsImage* _image = nullptr;
    gulong _handler = 0;
};

class VipsImageRef {
public:
    VipsImageRef() = default;
    VipsImageRef(const VipsImageRef&) = delete;
    VipsImageRef& operator=(const VipsImageRef&) = delete;
    ~VipsImageRef() {
        if (_image != nullptr) {
            g_object_unref(_image);
        }
    }

    VipsImage** out() { return &_image; }
    VipsImage* get() const { return _image; }

    // Replaces the image by what `step(image, slot)` writes into the slot; a failure throws
    // SoftProofError with `what` and the library's reason.
    template <typename Step>
    void then(Step&& step, const char* what) {
        VipsImageRef next;
        if (step(_image, next.out()) != 0) {
            fail(what);
        }
        std::swap(_image, next._image);
    }

    [[noreturn]] static void fail(const std::string& what);

private:
    VipsImage* _image = nullptr;
};

}  // namespace vesk::engine
