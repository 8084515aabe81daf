// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// libvips for the whole engine: started once, owning handles, the one error imaging throws and
// the one way long imaging work is told to stop.
#pragma once

#include <atomic>
#include <stdexcept>
#include <string>
#include <utility>
#include <vips/vips.h>

namespace vesk::engine::imaging {

// Imaging that failed for a reason the operator can read, or ended because its stop was asked
// for (then stopped() is true and the library's reason only says the pipeline was killed).
// Import, proof and print turn it into their own texts where it reaches them.
class ImagingError : public std::runtime_error {
public:
    explicit ImagingError(const std::string& message, bool stopped = false)
        : std::runtime_error(message), _stopped(stopped) {}
    bool stopped() const { return _stopped; }

private:
    bool _stopped;
};

inline constexpr const char* kLibraryNotStarted = "The image library could not be started.";

// Starts libvips once per process and answers whether it runs; while another thread starts it,
// waits for that start. Later calls only read the outcome.
bool startImageLibrary() noexcept;
// The same, throwing ImagingError(kLibraryNotStarted) when it could not start.
void requireImageLibrary();
// Starts libvips on a thread of its own and returns at once: its start loads modules for tens of
// milliseconds that the engine's creation need not wait for. libvips writes its prefix into the
// environment as it starts, which races any other thread reading the environment, so this writes
// it here, on the caller's thread, and the engine calls it before it starts a thread of its own;
// the start itself then only reads it.
void startImageLibraryAside() noexcept;

// libvips keeps its messages in one shared buffer: takes them (the first line that gives a
// reason) and clears it.
std::string takeLibraryError();
// The first warning the library gave on this thread since the last call, "" for none: the
// reason of a decoder that words its failures as warnings (libpng's), where the error buffer
// holds none. The loader takes it as it opens a file, so what is left is that file's.
std::string takeLibraryWarning();

// The stop of long imaging work: a flag its owner sets, null for work nobody stops. Decodes,
// proofs and prints read it wherever the library asks for bytes or pixels (see StopHook and
// openArtwork), so once it reads true they end within moments.
using Stop = const std::atomic<bool>*;

inline bool stopRequested(Stop stop) {
    return stop != nullptr && stop->load();
}

// A flag that never turns true, for work that nobody stops.
const std::atomic<bool>& neverStopped();

// Throws ImagingError "<what>: <the library's reason>." (or "<what>." without one; the reason is
// the error buffer's, else the thread's first warning); once `stop`
// reads true, the error says it was stopped instead.
[[noreturn]] void fail(const std::string& what, Stop stop = nullptr);

// One reference to a libvips object (an image, a region, a source), dropped when it goes.
template <typename T>
class Ref {
public:
    Ref() = default;
    explicit Ref(T* object) noexcept : _object(object) {}
    Ref(Ref&& other) noexcept : _object(std::exchange(other._object, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        reset(std::exchange(other._object, nullptr));
        return *this;
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { reset(); }

    T* get() const noexcept { return _object; }
    T* operator->() const noexcept { return _object; }
    explicit operator bool() const noexcept { return _object != nullptr; }
    void reset(T* object = nullptr) noexcept {
        if (_object != nullptr) {
            g_object_unref(_object);
        }
        _object = object;
    }
    // The slot an operation writes its result into; what the reference held is dropped first.
    T** out() noexcept {
        reset();
        return &_object;
    }

private:
    T* _object = nullptr;
};

using Region = Ref<VipsRegion>;

class Image : public Ref<VipsImage> {
public:
    using Ref<VipsImage>::Ref;

    // Replaces the image by what `step(image, slot)` writes into the slot; a failure throws as
    // fail(what) does.
    template <typename Step>
    void then(Step&& step, const char* what) {
        Image next;
        if (step(get(), next.out()) != 0 || !next) {
            fail(what);
        }
        *this = std::move(next);
    }
};

// While it lives, the evaluation of `image` is killed once `stop` reads true: the library asks
// between the pieces it computes, so a long pipeline ends within moments and fails as any other
// would. It holds a reference to the image while it lives and disconnects when it goes, so the
// image may outlive the stop (the library's cache keeps images on). Does nothing for a null stop.
class StopHook {
public:
    StopHook(VipsImage* image, Stop stop);
    StopHook(const StopHook&) = delete;
    StopHook& operator=(const StopHook&) = delete;
    ~StopHook();

private:
    VipsImage* _image = nullptr;
    gulong _handler = 0;
    gulong _startHandler = 0;
};

}  // namespace vesk::engine::imaging
