// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Interface check, controller creation and destruction, runtime readiness.
#include <algorithm>
#include <exception>

#include "controller.h"
#include "creation_registry.h"
#include "engine_exports.h"
#include "engine_knobs.h"
#include "engine_text.h"

using vesk::engine::ControllerRoots;
using vesk::engine::CreationRegistry;

namespace {

// Both ways of creating a controller start here, so a missing path is refused before any root is
// prepared or any request begun. Only null counts as missing: an empty string passes. On refusal
// `roots` is left as it was.
bool readRoots(const char* resource, const char* user, const char* cache, ControllerRoots& roots) {
    if (resource == nullptr || user == nullptr || cache == nullptr) {
        return false;
    }
    roots = ControllerRoots{resource, user, cache};
    return true;
}

}  // namespace

int rip_ffi_abi_version(void) {
    return vesk::engine::reportedAbiVersion();
}

// A struct is known only by its position in this list, so the order is part of the interface. The
// return value is the full count, whatever the capacity, so a caller can ask with a null `sizes`
// first.
int32_t rip_ffi_abi_struct_sizes(uint32_t* sizes, int32_t capacity) {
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
    // An index given here makes that one entry a byte larger than the real struct. Only the local
    // array changes, which is why this runs before the copy.
    if (const auto index = vesk::engine::misreportedStructIndex(kRipAbiStructCount)) {
        ++actual[*index];
    }
    if (sizes != nullptr) {
        // The clamp keeps the copy inside both arrays: a capacity of -1 copies nothing, 5 copies
        // the first five sizes, and anything above the count stops at the last one.
        std::copy_n(actual, std::clamp(capacity, 0, kRipAbiStructCount), sizes);
    }
    return kRipAbiStructCount;
}

// The interface fixes the parameter as char*; the engine only reads it.
RipController* rip_controller_create(char* resourceRoot) {  // NOLINT(readability-non-const-parameter)
    (void)resourceRoot;
    return nullptr;  // a controller needs all three roots
}

// Does the whole creation on the calling thread. The caller owns the result and ends it with
// rip_controller_destroy.
RipController* rip_controller_create_with_roots(char* resourceRoot, char* userRoot,
                                                char* cacheRoot) {
    ControllerRoots roots;
    if (!readRoots(resourceRoot, userRoot, cacheRoot, roots)) {
        return nullptr;
    }
    try {
        // The roots are prepared before the constructor runs and before they are moved into it; a
        // failure in either step gives null.
        vesk::engine::prepareRoots(roots);
        return new RipController(std::move(roots));
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The id returned is what the poll and cancel functions take. 0 stands for a request that never
// began, either for a missing root or because `begin` threw.
uint64_t rip_controller_create_with_roots_async(char* resourceRoot, char* userRoot,
                                                char* cacheRoot) {
    ControllerRoots roots;
    if (!readRoots(resourceRoot, userRoot, cacheRoot, roots)) {
        return 0;
    }
    try {
        return CreationRegistry::instance().begin(std::move(roots));
    } catch (const std::exception&) {
        return 0;
    }
}

int32_t rip_controller_poll_create(uint64_t requestId, RipController** controller, char** error) {
    return CreationRegistry::instance().poll(requestId, controller, error);
}

void rip_controller_cancel_create(uint64_t requestId) {
    CreationRegistry::instance().cancel(requestId);
}

void rip_controller_destroy(RipController* controller) {
    delete controller;
}

void rip_controller_initialize(RipController* controller) {
    if (controller != nullptr) {
        controller->runtime.start();
    }
}

int32_t rip_controller_runtime_readiness(RipController* controller) {
    return controller == nullptr ? vesk::engine::RuntimeSequence::degraded
                                 : controller->runtime.code();
}

// Null means there is no error to report, so a missing controller has to answer with a text.
char* rip_controller_runtime_readiness_error(RipController* controller) {
    if (controller == nullptr) {
        return vesk::engine::copyText("No controller.");
    }
    const std::string error = controller->runtime.error();
    return error.empty() ? nullptr : vesk::engine::copyText(error);
}

void rip_controller_retry_runtime_initialization(RipController* controller) {
    if (controller != nullptr) {
        controller->runtime.retry();
    }
}

void rip_controller_on_runtime_readiness_changed(RipController* controller,
                                                 RipRuntimeReadinessCallback callback,
                                                 void* userData) {
    if (controller != nullptr) {
        controller->runtime.setCallback(callback, userData);
    }
}
