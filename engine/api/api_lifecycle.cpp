// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Interface check, controller creation and destruction, runtime readiness.
#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>

#include "api/engine_exports.h"
#include "api/export_guard.h"
#include "controller.h"
#include "creation_registry.h"
#include "imaging/image_library.h"
#include "knobs/engine_knobs.h"
#include "text/engine_text.h"

using vesk::engine::ControllerRoots;
using vesk::engine::CreationRegistry;
using vesk::engine::exported;
using vesk::engine::guarded;
using vesk::engine::readText;

namespace {

// Throws for a missing root or one that is not UTF-8.
ControllerRoots readRoots(const char* resource, const char* user, const char* cache) {
    if (resource == nullptr || user == nullptr || cache == nullptr) {
        throw std::invalid_argument("A controller needs all three roots.");
    }
    return ControllerRoots{readText(resource), readText(user), readText(cache)};
}

// libvips sets an environment variable as it starts, so its start begins here, on the caller's
// thread, before a controller starts any thread of its own (queue discovery reads the
// environment); the rest runs beside the creation, and imaging waits for it where it needs it.
// A library that cannot start fails each import, proof and print with why, not the creation.
void startImaging() {
    vesk::engine::imaging::startImageLibraryAside();
}

// The version of the interface this library exports (abi/rip_ffi_functions.inc).
constexpr int32_t kAbiVersion = 34;

}  // namespace

int rip_ffi_abi_version(void) noexcept {
    return exported(kAbiVersion,
                    [] { return vesk::engine::reportedAbiVersion().value_or(kAbiVersion); });
}

int32_t rip_ffi_abi_struct_sizes(uint32_t* sizes, int32_t capacity) noexcept {
    return exported(int32_t{kRipAbiStructCount}, [&] {
        uint32_t actual[kRipAbiStructCount] = {
            sizeof(RipImageData),
            sizeof(RipPrinterInfo),
            sizeof(RipOptionItem),
            sizeof(RipDriverProfile),
            sizeof(RipSupportedPrinterQueue),
            sizeof(RipPrinterCreateDraft),
            sizeof(RipPresetItem),
            sizeof(RipInkCalibrationDraft),
            sizeof(RipPresetEditorDraft),
            sizeof(RipWorkspaceLocalState),
            sizeof(RipPrintEngineOptions),
            sizeof(RipRecentProjectItem),
            sizeof(RipPrintSettings),
            sizeof(RipJobInfo),
            sizeof(RipDropSizeFineScanRequest),
            sizeof(RipDropSizeFineScanOptions),
        };
        if (const auto index = vesk::engine::misreportedStructIndex(kRipAbiStructCount)) {
            ++actual[*index];
        }
        if (sizes != nullptr) {
            std::copy_n(actual, std::clamp(capacity, 0, kRipAbiStructCount), sizes);
        }
        return kRipAbiStructCount;
    });
}

// The interface fixes the parameter as char*; the engine only reads it.
// NOLINTNEXTLINE(readability-non-const-parameter)
RipController* rip_controller_create(char* resourceRoot) noexcept {
    (void)resourceRoot;
    return nullptr;  // a controller needs all three roots
}

RipController* rip_controller_create_with_roots(char* resourceRoot, char* userRoot,
                                                char* cacheRoot) noexcept {
    return exported(static_cast<RipController*>(nullptr), [&] {
        startImaging();
        ControllerRoots roots = readRoots(resourceRoot, userRoot, cacheRoot);
        vesk::engine::prepareRoots(roots);
        return std::make_unique<RipController>(std::move(roots)).release();
    });
}

uint64_t rip_controller_create_with_roots_async(char* resourceRoot, char* userRoot,
                                                char* cacheRoot) noexcept {
    return exported(uint64_t{0}, [&] {
        startImaging();
        return CreationRegistry::instance().begin(readRoots(resourceRoot, userRoot, cacheRoot));
    });
}

int32_t rip_controller_poll_create(uint64_t requestId, RipController** controller,
                                   char** error) noexcept {
    return exported(int32_t{CreationRegistry::failed}, [&] {
        return CreationRegistry::instance().poll(requestId, controller, error);
    });
}

void rip_controller_cancel_create(uint64_t requestId) noexcept {
    exported([&] { CreationRegistry::instance().cancel(requestId); });
}

void rip_controller_destroy(RipController* controller) noexcept {
    exported([&] { delete controller; });
}

void rip_controller_initialize(RipController* controller) noexcept {
    guarded(controller, false, [](RipController& guardedController) {
        guardedController.runtime.start();
        return true;
    });
}

int32_t rip_controller_runtime_readiness(RipController* controller) noexcept {
    return guarded(
        controller, int32_t{vesk::engine::RuntimeSequence::degraded},
        [](RipController& guardedController) { return guardedController.runtime.code(); });
}

char* rip_controller_runtime_readiness_error(RipController* controller) noexcept {
    if (controller == nullptr) {
        return vesk::engine::copyText("No controller.");
    }
    return guarded(controller, static_cast<char*>(nullptr), [](RipController& guardedController) {
        const std::string error = guardedController.runtime.error();
        return error.empty() ? nullptr : vesk::engine::copyText(error);
    });
}

void rip_controller_retry_runtime_initialization(RipController* controller) noexcept {
    guarded(controller, false, [](RipController& guardedController) {
        guardedController.runtime.retry();
        return true;
    });
}

void rip_controller_on_runtime_readiness_changed(RipController* controller,
                                                 RipRuntimeReadinessCallback callback,
                                                 void* userData) noexcept {
    guarded(controller, false, [&](RipController& guardedController) {
        guardedController.runtime.setCallback(callback, userData);
        return true;
    });
}
