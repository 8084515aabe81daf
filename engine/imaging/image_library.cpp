// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "imaging/image_library.h"

#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include "imaging/thread_start.h"

// In the engine library the imaging libraries load on their first use (engine/api/
// lazy_bindings.cpp): this loads them and answers whether they could be. Programs that link
// imaging directly have them from the start and do not define it.
extern "C" bool vesk_load_imaging_libraries() __attribute__((weak));

namespace vesk::engine::imaging {

namespace {

constexpr const char* kLibraryProgram = "vesk-rip-engine";

std::once_flag libraryStartOnce;
bool libraryStarted = false;

// The thread that starts the library, joined when the engine goes (at the latest at exit), so
// the library is never torn down under its own start.
struct Starter {
    std::mutex mutex;
    std::thread thread;
    ~Starter() {
        if (thread.joinable()) {
            thread.join();
        }
    }
};

Starter& starter() {
    static Starter instance;
    return instance;
}

void killWhenStopped(VipsImage* image, VipsProgress*, void* stop) {
    if (static_cast<Stop>(stop)->load()) {
        vips_image_set_kill(image, TRUE);
    }
}

}  // namespace

bool startImageLibrary() noexcept {
    std::call_once(libraryStartOnce, [] {
        libraryStarted =
            (vesk_load_imaging_libraries == nullptr || vesk_load_imaging_libraries()) &&
            VIPS_INIT(kLibraryProgram) == 0;
        // The library's operation cache gives back an operation asked for again with the same
        // arguments. Nothing here asks twice: each proof, print and import opens its artwork
        // afresh (through a source of its own where it can be stopped), so an entry is never
        // found again and only keeps the artwork's decoder, its pixels and the file open.
        if (libraryStarted) {
            vips_cache_set_max(0);
        }
    });
    return libraryStarted;
}

void startImageLibraryAside() noexcept {
    Starter& aside = starter();
    const std::lock_guard lock(aside.mutex);
    if (aside.thread.joinable()) {
        return;
    }
    // The one variable the start would set, to the prefix libvips was built for (its own guess
    // for a program that is not beside it); once it is set the start leaves it as it is. Set
    // without the library, whose loading is part of what runs aside.
    setenv("VIPSHOME", VESK_VIPS_PREFIX, 0);
    try {
        aside.thread = startThread([] { startImageLibrary(); });
    } catch (const std::system_error&) {
        startImageLibrary();
    }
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
