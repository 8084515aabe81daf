// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "imaging/image_library.h"

#include <algorithm>
#include <cstdlib>
#include <malloc.h>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>

#include "base/thread_start.h"

namespace vesk::engine::imaging {

namespace {

constexpr const char* kLibraryProgram = "vesk-rip-engine";
constexpr int kMallocArenas = 2;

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

// The first warning the library gave on this thread since it was last taken: libpng words its
// failures as warnings that libvips passes on, its error saying no more than that it failed.
thread_local std::string firstWarning;

// libvips warns of each tile a failed region left black, so one failure (a stop above all)
// repeats for every tile its threads had in hand; the failure itself reaches the caller, whose
// error says what failed or that it was stopped. The library's other warnings pass as they are.
void dropTileWarnings(const gchar* domain, GLogLevelFlags level, const gchar* message,
                      gpointer data) {
    static const std::string tile = [] {
        const std::string catalogue =
            "vips" + std::to_string(VIPS_MAJOR_VERSION) + "." + std::to_string(VIPS_MINOR_VERSION);
        const std::string text = g_dgettext(catalogue.c_str(), "error in tile %d x %d");
        return text.substr(0, text.find('%'));
    }();
    if (message != nullptr && std::string_view(message).starts_with(tile)) {
        return;
    }
    if (message != nullptr && firstWarning.empty()) {
        firstWarning = message;
    }
    g_log_default_handler(domain, level, message, data);
}

void killWhenStopped(VipsImage* image, VipsProgress*, void* stop) {
    if (static_cast<Stop>(stop)->load()) {
        vips_image_set_kill(image, TRUE);
    }
}

}  // namespace

bool startImageLibrary() noexcept {
    std::call_once(libraryStartOnce, [] {
        libraryStarted = VIPS_INIT(kLibraryProgram) == 0;
        // The library's operation cache gives back an operation asked for again with the same
        // arguments. Nothing here asks twice: each proof, print and import opens its artwork
        // afresh (through a source of its own where it can be stopped), so an entry is never
        // found again and only keeps the artwork's decoder, its pixels and the file open.
        if (libraryStarted) {
            vips_cache_set_max(0);
            g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, dropTileWarnings, nullptr);
        }
    });
    return libraryStarted;
}

void startImageLibraryAside() noexcept {
    // glibc gives every thread that finds the arenas busy one of its own, up to eight a core, and
    // each keeps what its thread freed: libvips' and the print's workers would spread the freed
    // buffers of one run over dozens of arenas. A few arenas keep what a run leaves within what
    // the next run reuses; set before the engine starts threads of its own.
    mallopt(M_ARENA_MAX, kMallocArenas);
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

void giveBackFreedMemory() noexcept {
    malloc_trim(0);
}

std::string takeLibraryError() {
    char* raw = vips_error_buffer_copy();
    const std::string text = raw == nullptr ? std::string() : std::string(raw);
    g_free(raw);
    // libtiff reports a tag it skips as an error of its own, ahead of the decoder's reason.
    const auto skipped = [](std::string_view line) {
        return line.starts_with("TIFFFetchNormalTag: ") || line.starts_with("_TIFFVSetField: ");
    };
    std::string_view first;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = std::string_view(text).substr(at, end - at);
        if (first.empty()) {
            first = line;
        }
        if (!line.empty() && !skipped(line)) {
            return std::string(line);
        }
        at = end + 1;
    }
    return std::string(first);
}

std::string takeLibraryWarning() {
    return std::exchange(firstWarning, {});
}

const std::atomic<bool>& neverStopped() {
    static const std::atomic<bool> never{false};
    return never;
}

void fail(const std::string& what, Stop stop) {
    std::string reason = takeLibraryError();
    if (reason.empty()) {
        reason = takeLibraryWarning();
    }
    if (stopRequested(stop)) {
        throw ImagingError(what + ": it was stopped.", true);
    }
    throw ImagingError(reason.empty() ? what + "." : what + ": " + reason);
}

StopHook::StopHook(VipsImage* image, Stop stop) {
    if (image == nullptr || stop == nullptr) {
        return;
    }
    // Progress is reported on this image however far down the pipeline is evaluated. A stop
    // asked before the evaluation is taken as it begins: "eval" comes only when the thread that
    // reports progress gets to run, and on a busy machine the workers can finish every tile first.
    vips_image_set_progress(image, TRUE);
    auto* flag = const_cast<std::atomic<bool>*>(stop);
    _startHandler = g_signal_connect(image, "preeval", G_CALLBACK(killWhenStopped), flag);
    _handler = g_signal_connect(image, "eval", G_CALLBACK(killWhenStopped), flag);
    _image = VIPS_IMAGE(g_object_ref(image));
}

StopHook::~StopHook() {
    if (_image != nullptr) {
        g_signal_handler_disconnect(_image, _startHandler);
        g_signal_handler_disconnect(_image, _handler);
        g_object_unref(_image);
    }
}

}  // namespace vesk::engine::imaging
