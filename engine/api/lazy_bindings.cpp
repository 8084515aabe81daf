// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "api/lazy_bindings.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

using vesk::engine::lazy::kBindingCount;
using vesk::engine::lazy::kBindings;
using vesk::engine::lazy::kLibraries;
using vesk::engine::lazy::kLibraryCount;

// The generated entry points jump through this table.
extern "C" __attribute__((visibility("hidden"))) void* vesk_lazy_table[];

namespace {

struct Loaded {
    bool ok = false;
    std::string error;
};

// Loads the libraries and fills the table once; other first callers wait for it.
const Loaded& loaded() {
    static const Loaded result = [] {
        Loaded outcome;
        std::vector<void*> handles(kLibraryCount, nullptr);
        for (unsigned index = 0; index < kLibraryCount; ++index) {
            handles[index] = dlopen(kLibraries[index], RTLD_NOW | RTLD_LOCAL);
            if (handles[index] == nullptr) {
                const char* error = dlerror();
                outcome.error = error != nullptr ? error : kLibraries[index];
                return outcome;
            }
        }
        std::vector<void*> found(kBindingCount, nullptr);
        for (unsigned index = 0; index < kBindingCount; ++index) {
            found[index] = dlsym(handles[kBindings[index].library], kBindings[index].name);
            if (found[index] == nullptr) {
                outcome.error = std::string("undefined symbol: ") + kBindings[index].name;
                return outcome;
            }
        }
        for (unsigned index = 0; index < kBindingCount; ++index) {
            std::atomic_ref(vesk_lazy_table[index]).store(found[index], std::memory_order_release);
        }
        outcome.ok = true;
        return outcome;
    }();
    return result;
}

extern "C" void ignoreLibraryError() {}
extern "C" char* noLibraryErrors() {
    return nullptr;
}

}  // namespace

// Called by the start of the image library: whether the libraries could be loaded. When they
// could not, the image library is not started and imaging fails with why, as when it does not
// start.
extern "C" __attribute__((visibility("hidden"))) bool vesk_load_imaging_libraries() {
    const Loaded& outcome = loaded();
    if (!outcome.ok) {
        std::fprintf(stderr, "The image library could not be loaded: %s\n", outcome.error.c_str());
    }
    return outcome.ok;
}

// Called by a generated entry point before its first call goes through.
extern "C" __attribute__((visibility("hidden"))) void* vesk_lazy_bind(unsigned index) {
    if (loaded().ok) {
        return vesk_lazy_table[index];
    }
    // Only the error buffer is touched when the library did not start (to say so); anything
    // else means imaging ran without asking whether the library started.
    const char* name = kBindings[index].name;
    if (std::strcmp(name, "vips_error") == 0 || std::strcmp(name, "vips_error_clear") == 0) {
        return reinterpret_cast<void*>(&ignoreLibraryError);
    }
    if (std::strcmp(name, "vips_error_buffer_copy") == 0) {
        return reinterpret_cast<void*>(&noLibraryErrors);
    }
    std::fprintf(stderr, "%s was called, but the image library could not be loaded: %s\n", name,
                 loaded().error.c_str());
    std::abort();
}
