// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "ffi/rip_ffi_wrapper.h"

#include <bit>

#include <QDir>
#include <QFileInfo>

#include "core/trace_sink.h"
#include "ffi/dynamic_library.h"
#include "ffi/engine_callable.h"
#include "ffi/native_memory.h"
#include "ffi/progress_stream_controller.h"
#include "ffi/rip_ffi_bindings.h"
#include "ffi/install_layout.h"
#include "ffi/rip_ffi_conventions.h"
#include "ffi/rip_ffi_poll_tick.h"

namespace vesk::ffi {

namespace {

// Finds and opens the engine library, binds its function table and serves the status and
// preference calls. initialize() picks a path, opens it through the loader, checks the interface
// version and only then builds the table kept in _ffi. The later operations need both that table
// and a controller, so they pass through _ensureController() before they call the engine.
const QString kLibraryFileName = QStringLiteral("libvesk_rip_ffi.so");

QString systemExecutablePath() {
    // On Linux this link leads to the running program. canonicalFilePath() gives an empty string
    // when the target no longer exists, and engineLibraryPath() then falls back to the bare name.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// The engine of the tree the executable lies in (build or install), else the bare name.
QString engineLibraryPath(const QString& executable) {
    if (!executable.isEmpty()) {
        QString path = firstEngineLibrary(QFileInfo(executable).absolutePath());
        if (!path.isEmpty()) {
            return path;
        }
    }
    return kLibraryFileName;
}

}  // namespace

RipLibraryLoader RipLibraryLoader::system() {
    return RipLibraryLoader{
        systemExecutablePath,
        [](const QString& pathOrName) { return openDynamicLibrary(pathOrName); },
    };
}

void startOpeningEngineLibrary() {
    startOpeningDynamicLibrary(engineLibraryPath(systemExecutablePath()));
}

// A null progress controller is replaced by a new one, so progressStream() has an object to
// return. The scheduler is kept by reference and must outlive the wrapper.
RipFfiWrapper::RipFfiWrapper(core::Scheduler& scheduler,
                             std::shared_ptr<ProgressStreamController> progressController,
                             RipLibraryLoader loader, QObject* parent)
    : QObject(parent)
    , _progressController(progressController ? std::move(progressController)
                                             : std::make_shared<ProgressStreamController>())
    , _scheduler(scheduler)
    , _loader(std::move(loader)) {}

RipFfiWrapper::~RipFfiWrapper() {
    // The controller goes first, so the coroutines resumed by the next call, while the members
    // still exist, find it already disposed.
    disposeController();
    _wakePollWaits();
}

void RipFfiWrapper::_wakePollWaits() {
    // wake() takes its tick off the list before resuming the coroutine, so the loop rereads the
    // list each time instead of holding an iterator that the removal would invalidate.
    while (!_pollTicks.empty()) {
        _pollTicks.back()->wake(true);
    }
}

// --- Library loading ---

QString RipFfiWrapper::_libraryPath() const {
    // An unset executablePath counts as an empty path and leads to the bare file name; calling an
    // empty std::function would throw.
    return engineLibraryPath(_loader.executablePath ? _loader.executablePath() : QString());
}

QCoro::Task<void> RipFfiWrapper::initialize() {
    const QString path = _libraryPath();
    core::traceEvent(QStringLiteral("ffi.library.open.begin"), path);
    try {
        const SymbolLookup lookup = _loader.open(path);
        core::traceEvent(QStringLiteral("ffi.library.open.complete"));
        // The version is read straight from the lookup because building RipFfi already resolves
        // symbols and compares structure sizes. An engine answering 33 is refused before
        // make_shared runs.
        const auto abiVersion =
            std::bit_cast<int (*)()>(resolveSymbol(lookup, "rip_ffi_abi_version"));
        std::shared_ptr<RipFfi> ffi =
            bindAfterRipAbiPreflight([&lookup] { return std::make_shared<RipFfi>(lookup); },
                                     [abiVersion] { return abiVersion(); });
        _ffi = std::move(ffi);
        core::traceEvent(QStringLiteral("ffi.symbol_binding.complete"));
    } catch (...) {
        core::traceFailure(QStringLiteral("ffi.initialize.failed"), std::current_exception());
        throw;
    }
    co_return;
}

// --- Conventions ---

RipController* RipFfiWrapper::_ensureController() const {
    // With neither table nor controller, the missing table is the error reported.
    if (!_ffi) {
        throw core::StateError(QStringLiteral("FFI not initialized"));
    }
    if (_controller == nullptr) {
        throw core::StateError(QStringLiteral("Controller not created"));
    }
    return _controller;
}

QString RipFfiWrapper::_stringToAppAndFree(char* text) {
    // _ffi is dereferenced unchecked, so callers run _ensureController() first.
    return stringToAppAndFree(*_ffi, text);
}

// --- Status, progress and preferences ---

QString RipFfiWrapper::status() {
    RipController* controller = _ensureController();
    // A null answer reads as an empty string.
    return _stringToAppAndFree(_ffi->controllerGetStatus(controller));
}

bool RipFfiWrapper::isBusy() {
    RipController* controller = _ensureController();
    return _ffi->controllerIsBusy(controller);
}

double RipFfiWrapper::printProgressPercent() {
    RipController* controller = _ensureController();
    return _ffi->controllerPrintProgressPercent(controller);
}

QString RipFfiWrapper::unitSystem() {
    RipController* controller = _ensureController();
    return _stringToAppAndFree(_ffi->controllerUnitSystem(controller));
}

QString RipFfiWrapper::language() {
    RipController* controller = _ensureController();
    return _stringToAppAndFree(_ffi->controllerLanguage(controller));
}

QString RipFfiWrapper::themeMode() {
    RipController* controller = _ensureController();
    return _stringToAppAndFree(_ffi->controllerThemeMode(controller));
}

void RipFfiWrapper::setUnitSystem(const QString& unitSystem) {
    RipController* controller = _ensureController();
    // The named local keeps the converted text alive until the engine call has returned.
    const NativeUtf8 text(unitSystem);
    _ffi->controllerSetUnitSystem(controller, text.get());
}

void RipFfiWrapper::setLanguage(const QString& language) {
    RipController* controller = _ensureController();
    const NativeUtf8 text(language);
    _ffi->controllerSetLanguage(controller, text.get());
}

void RipFfiWrapper::setThemeMode(const QString& themeMode) {
    // Checked before the conversion, so a missing controller throws before the engine is reached.
    RipController* controller = _ensureController();
    const NativeUtf8 text(themeMode);
    _ffi->controllerSetThemeMode(controller, text.get());
}

}  // namespace vesk::ffi
