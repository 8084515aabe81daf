// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The built engine library opened as the application opens it, for benchmarks that measure its
// roads whole: controller start, imports, projects, the soft proof's planes, prints.
// VESK_ENGINE_LIBRARY in the environment names another engine library (another build, for before
// and after).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include <QByteArray>
#include <QString>

#include "ffi/dynamic_library.h"
#include "ffi/rip_ffi_bindings.h"

namespace vesk::test {

inline QString engineLibrary() {
    const char* chosen = std::getenv("VESK_ENGINE_LIBRARY");
    return QString::fromUtf8(chosen != nullptr && *chosen != '\0' ? chosen : VESK_ENGINE_LIBRARY);
}

class FfiEngine {
public:
    // A controller over user and cache roots below `folder`, once its runtime is ready.
    explicit FfiEngine(const std::filesystem::path& folder)
        : _table(ffi::openDynamicLibrary(engineLibrary())) {
        QByteArray resource(VESK_RESOURCE_ROOT);
        QByteArray user = QByteArray::fromStdString((folder / "user").string());
        QByteArray cache = QByteArray::fromStdString((folder / "cache").string());
        _controller = _table.controllerCreateWithRoots(resource.data(), user.data(), cache.data());
        if (_controller == nullptr) {
            throw std::runtime_error("the engine's controller could not be created");
        }
        awaitReadiness();
    }
    ~FfiEngine() { _table.controllerDestroy(_controller); }
    FfiEngine(const FfiEngine&) = delete;
    FfiEngine& operator=(const FfiEngine&) = delete;

    ffi::RipFfi& table() { return _table; }
    RipController* controller() const { return _controller; }

    // A film printer with the system ink and one of its qualities, selected as the setup leaves
    // them: what proofs are separated and prints made through.
    void selectFilmPrinter(const std::string& quality = "system:tcp-draft") {
        QByteArray driver("driver:vesk-film-a3-tcp");
        QByteArray name("Film printer");
        QByteArray host("127.0.0.1");
        RipPrinterCreateDraft draft{};
        draft.driverRef = driver.data();
        draft.name = name.data();
        draft.tcpHost = host.data();
        draft.tcpPort = 9;
        char* ref = nullptr;
        char* error = nullptr;
        const bool created = _table.controllerCreateUserPrinter(_controller, &draft, &ref, &error);
        const std::string printer = text(ref);
        if (!created) {
            throw std::runtime_error("the printer could not be made: " + text(error));
        }
        text(error);
        for (const auto& [kind, chosen] :
             {std::pair{0, printer}, std::pair{1, std::string("system:vesk-film-ink")},
              std::pair{2, quality}}) {
            QByteArray preset = QByteArray::fromStdString(chosen);
            if (!_table.controllerSelectPreset(_controller, kind, preset.data())) {
                throw std::runtime_error("the preset could not be selected: " + chosen);
            }
        }
    }

    // Imports the file as a page, on the caller's thread; "" once it is in, else why not.
    std::string importFile(const std::filesystem::path& file) {
        QByteArray path = QByteArray::fromStdString(file.string());
        return text(_table.controllerImportFile(_controller, path.data()));
    }

    // The active page's colour plane, rendered on the caller's thread; its width.
    int colourPlane() { return plane("color"); }
    // The active page's "color" or "white" plane, rendered on the caller's thread; its width.
    int plane(const char* which) {
        QByteArray name(which);
        const RipImageData image = _table.controllerGeneratePreview(_controller, name.data());
        if (image.pixels == nullptr) {
            throw std::runtime_error(std::string("the ") + which + " plane could not be rendered");
        }
        _table.freePixels(image.pixels);
        return image.width;
    }

    // Prints the active page into `file` and waits for the job's outcome; throws when it was not
    // printed.
    void print(const std::filesystem::path& file) {
        QByteArray path = QByteArray::fromStdString(file.string());
        require(_table.controllerSavePrn(_controller, path.data()), "print");
        // The run is busy from the moment it is started; its word is the status once it ends. The
        // interface tells of no run's end (only readiness has a callback), so busy is the one
        // event there is to wait for, and it can only be asked, as the application's progress
        // poll does; 5 ms between asks is small beside a print's seconds.
        while (_table.controllerIsBusy(_controller)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const std::string ended = text(_table.controllerGetStatus(_controller));
        if (ended.rfind("Print job sent", 0) != 0) {
            throw std::runtime_error("print: " + ended);
        }
    }

    std::string text(char* raw) {
        std::string value = raw == nullptr ? std::string() : std::string(raw);
        _table.freeString(raw);
        return value;
    }

    void require(char* result, const char* what) {
        if (const std::string why = text(result); !why.empty()) {
            throw std::runtime_error(std::string(what) + ": " + why);
        }
    }

private:
    // Initializes the runtime and waits for the engine's word that it is ready; throws when it
    // settles degraded.
    void awaitReadiness() {
        struct Waiter {
            std::mutex mutex;
            std::condition_variable changed;
        } waiter;
        _table.controllerOnRuntimeReadinessChanged(
            _controller,
            [](void* data) {
                auto* w = static_cast<Waiter*>(data);
                const std::lock_guard lock(w->mutex);
                w->changed.notify_all();
            },
            &waiter);
        _table.controllerInitialize(_controller);
        constexpr int kReady = 3;
        constexpr int kDegraded = 4;
        int readiness = 0;
        {
            std::unique_lock lock(waiter.mutex);
            waiter.changed.wait(lock, [&] {
                readiness = _table.controllerRuntimeReadiness(_controller);
                return readiness == kReady || readiness == kDegraded;
            });
        }
        // Removing the callback waits for one in flight, so the waiter may go afterwards.
        _table.controllerOnRuntimeReadinessChanged(_controller, nullptr, nullptr);
        if (readiness != kReady) {
            throw std::runtime_error("the engine's runtime settled degraded");
        }
    }

    ffi::RipFfi _table;
    RipController* _controller = nullptr;
};

}  // namespace vesk::test
