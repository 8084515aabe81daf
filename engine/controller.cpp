// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "controller.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "knobs/engine_knobs.h"
#include "preview/fine_scan.h"

namespace vesk::engine {

namespace {

// Prepares what a controller stands on and governs its lifetime. The user and cache folders are
// made by prepareRoots(), apart from the constructor, which builds the stores on the given roots
// and hands the runtime its catalogue step to run later. Each ControllerCall counts itself in and
// out under _callsMutex. The destructor waits for that count to reach zero before it stops the
// runtime and the queues, so no counted call sees them stopped.
void createFolder(const std::string& folder, const char* role) {
    if (folder.empty()) {
        throw std::runtime_error(std::string("The ") + role + " root folder is empty.");
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // A folder that already exists passes: create_directories() reports no error for it.
    if (error || !std::filesystem::is_directory(folder)) {
        throw std::runtime_error(std::string("The ") + role +
                                 " root folder could not be created: " + folder);
    }
}

}  // namespace

ProjectLimits projectLimits() {
    ProjectLimits limits;
    if (const auto pages = maxProjectPages()) {
        // The knob can lower the page limit but not lift it above kMaxPages; the other two are
        // taken as given. An unset knob leaves the default.
        limits.pages = std::min(*pages, ProjectLimits::kMaxPages);
    }
    if (const auto pixels = maxArtworkPixels()) {
        limits.artworkPixels = *pixels;
    }
    if (const auto bytes = maxProjectBytes()) {
        limits.projectBytes = *bytes;
    }
    return limits;
}

void prepareRoots(const ControllerRoots& roots) {
    createFolder(roots.user, "user");
    createFolder(roots.cache, "cache");
}

ControllerCall::ControllerCall(RipController& controller) : _controller(controller) {
    std::lock_guard lock(_controller._callsMutex);
    ++_controller._calls;
}

ControllerCall::~ControllerCall() {
    // Notified under the lock: once it is released the destruction may go on, and nothing here
    // touches the controller again.
    std::lock_guard lock(_controller._callsMutex);
    if (--_controller._calls == 0) {
        _controller._callsEnded.notify_all();
    }
}

}  // namespace vesk::engine

RipController::RipController(vesk::engine::ControllerRoots controllerRoots)
    : roots(std::move(controllerRoots))
    , preferences(std::filesystem::path(roots.user) / "preferences.txt")
    , catalog(std::filesystem::path(roots.resource) / "catalog.toml")
    , settings(std::filesystem::path(roots.user) / "print_settings.toml")
    , icc(std::filesystem::path(roots.resource) / "icc", std::filesystem::path(roots.user) / "icc")
    , presets(roots.resource, roots.user, icc, queues)
    , selection(roots.user, presets, settings, icc, queues)
    , projects(roots.user, roots.cache, pageSettings,
               vesk::engine::ProjectStoreOptions{
                   [this] {
                       // Read each time the store asks, not once at construction. A degraded
                       // runtime answers yes like a ready one.
                       const int32_t code = runtime.code();
                       return code == vesk::engine::RuntimeSequence::ready ||
                              code == vesk::engine::RuntimeSequence::degraded;
                   },
                   vesk::engine::documentLoadDelay(),
                   vesk::engine::projectLimits(),
                   [folder = vesk::engine::fineScanFolder(roots.cache)](
                       const std::filesystem::path& file) {
                       return vesk::engine::isFineScanImage(folder, file);
                   },
                   {}}) {
    // Without its catalogue and presets the engine offers no printer: the start ends degraded
    // with why. Queue discovery starts either way, so its loading flag comes to an end.
    runtime.setStepWork(vesk::engine::RuntimeSequence::loadingDriverCatalog, [this] {
        const std::string catalogFailure = catalog.load();
        const std::string presetFailure = selection.load(catalog.catalog());
        queues.refresh();
        // Both loads have run by now even if the first failed. When both fail, the catalogue's
        // reason is the one returned; an empty text means neither did.
        return catalogFailure.empty() ? presetFailure : catalogFailure;
    });
}

RipController::~RipController() {
    // Comes before the wait: an import runs inside an application call, so the wait would
    // otherwise last until the import ended by itself.
    projects.stopImports();
    {
        std::unique_lock lock(_callsMutex);
        _callsEnded.wait(lock, [this] { return _calls == 0; });
    }
    // Stopped before the queues, because its catalogue step calls queues.refresh().
    runtime.stop();
    queues.stop();
}

std::string RipController::status() const {
    // The text is copied under the lock, as a run may set it from another thread.
    std::lock_guard lock(_statusMutex);
    return _status;
}

void RipController::setStatus(std::string status) {
    std::lock_guard lock(_statusMutex);
    _status = std::move(status);
}
