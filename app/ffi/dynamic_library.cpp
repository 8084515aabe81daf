// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "ffi/dynamic_library.h"

#include <dlfcn.h>

#include <QFile>
#include <QString>

#include "core/errors.h"

namespace vesk::ffi {

namespace {

QString loaderError(const QString& fallback) {
    const char* error = dlerror();
    return error != nullptr ? QString::fromLocal8Bit(error) : fallback;
}

}  // namespace

SymbolLookup openDynamicLibrary(const QString& pathOrName) {
    // dlopen itself, not QLibrary, so a bare name reaches the loader's search unchanged.
    dlerror();
    void* handle = dlopen(QFile::encodeName(pathOrName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        throw core::NativeLibraryError(loaderError(pathOrName + QStringLiteral(": cannot open")));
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
