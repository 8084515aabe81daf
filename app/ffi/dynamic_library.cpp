// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "ffi/dynamic_library.h"

#include <chrono>
#include <dlfcn.h>
#include <future>
#include <mutex>
#include <optional>
#include <string>

#include <QFile>
#include <QString>

#include "core/errors.h"

namespace vesk::ffi {

namespace {

QString loaderError(const QString& fallback) {
    const char* error = dlerror();
    return error != nullptr ? QString::fromLocal8Bit(error) : fallback;
}

// What the loader answered: a handle, or its error text (dlerror is per thread, so it is taken
// on the thread that opened).
struct Opened {
    void* handle = nullptr;
    std::optional<std::string> error;
};

Opened openNow(const std::string& encodedName) {
    // dlopen itself, not QLibrary, so a bare name reaches the loader's search unchanged.
    dlerror();
    Opened opened;
    opened.handle = dlopen(encodedName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (opened.handle == nullptr) {
        if (const char* error = dlerror()) {
            opened.error = error;
        }
    }
    return opened;
}

struct PendingOpen {
    std::string encodedName;
    std::future<Opened> result;
};

std::mutex& pendingMutex() {
    static std::mutex mutex;
    return mutex;
}

// A static: should the process end before the result is taken, its destructor waits for the
// worker instead of leaving it running into the exit.
std::optional<PendingOpen>& pendingOpen() {
    static std::optional<PendingOpen> pending;
    return pending;
}

std::optional<Opened> takePendingOpen(const std::string& encodedName) {
    std::optional<PendingOpen> pending;
    {
        const std::lock_guard lock(pendingMutex());
        if (!pendingOpen() || pendingOpen()->encodedName != encodedName) {
            return std::nullopt;
        }
        pending = std::exchange(pendingOpen(), std::nullopt);
    }
    return pending->result.get();
}

}  // namespace

void startOpeningDynamicLibrary(const QString& pathOrName) {
    std::string encodedName = QFile::encodeName(pathOrName).toStdString();
    const std::lock_guard lock(pendingMutex());
    if (pendingOpen()) {
        return;
    }
    try {
        auto result = std::async(std::launch::async, openNow, encodedName);
        pendingOpen() = PendingOpen{std::move(encodedName), std::move(result)};
    } catch (const std::system_error&) {
        // No thread to spare: the library is opened when it is needed, as without this.
    }
}

bool isOpeningDynamicLibrary() {
    const std::lock_guard lock(pendingMutex());
    return pendingOpen() &&
           pendingOpen()->result.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
}

SymbolLookup openDynamicLibrary(const QString& pathOrName) {
    const std::string encodedName = QFile::encodeName(pathOrName).toStdString();
    std::optional<Opened> opened = takePendingOpen(encodedName);
    if (!opened) {
        opened = openNow(encodedName);
    }
    void* handle = opened->handle;
    if (handle == nullptr) {
        throw core::NativeLibraryError(opened->error
                                           ? QString::fromLocal8Bit(opened->error->c_str())
                                           : pathOrName + QStringLiteral(": cannot open"));
    }
    return [handle](const char* name) -> void* {
        dlerror();
        void* address = dlsym(handle, name);
        if (address == nullptr) {
            throw core::NativeLibraryError(
                loaderError(QStringLiteral("undefined symbol: ") + QString::fromLatin1(name)));
        }
        return address;
    };
}

}  // namespace vesk::ffi
