// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Exits with one leak of 48 bytes while a thread still holds memory through the thread-local
// storage of a module loaded at run time (the path in argv[1]), as a process that loaded the
// engine does. The leak check at exit has to read that thread's storage and report the leak,
// and nothing the storage holds.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <thread>
#include <unistd.h>

namespace {
void* lost = nullptr;
std::atomic<bool> kept{false};
}  // namespace

int main(int argc, char** argv) {
    void* module = argc == 2 ? dlopen(argv[1], RTLD_NOW) : nullptr;
    auto* keep = module == nullptr
                     ? nullptr
                     : reinterpret_cast<void (*)()>(dlsym(module, "keepInThreadStorage"));
    if (keep == nullptr) {
        std::fprintf(stderr, "usage: leak_check_probe <module>: %s\n", dlerror());
        return 2;
    }
    // The thread's first allocation is its block of the module's storage, so the block starts
    // the allocator's first run of chunks of its size for this thread; it never ends.
    std::thread([keep] {
        keep();
        kept = true;
        kept.notify_all();
        for (;;) {
            pause();
        }
    }).detach();
    kept.wait(false);
    lost = std::malloc(48);
    lost = nullptr;
    return 0;
}
