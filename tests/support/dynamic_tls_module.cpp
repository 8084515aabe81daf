// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// A loaded module with thread-local storage of its own, as the engine's imaging libraries have:
// the loader gives each thread its block of it on the heap when the thread first touches it.
#include <cstdlib>

namespace {
thread_local void* kept = nullptr;
}

// Keeps a fresh allocation where only this thread's block of the module's storage points to it.
extern "C" __attribute__((visibility("default"))) void keepInThreadStorage() {
    kept = std::malloc(64);
}
