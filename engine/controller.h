// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "abi/rip_ffi_types.h"
#include "output/print_output.h"
#include "preferences_store.h"
#include "presets/icc_library.h"
#include "presets/preset_store.h"
#include "presets/queue_directory.h"
#include "preview/soft_proof_renderer.h"
#include "project/project_store.h"
#include "runtime_sequence.h"
#include "settings/driver_catalog_loader.h"
#include "settings/settings_store.h"
#include "settings_store_bridge.h"

namespace vesk::engine {

struct ControllerRoots {
    std::string resource;
    std::string user;
    std::string cache;
};

// Creates the user and cache folders; throws std::runtime_error with the reason when it cannot.
void prepareRoots(const ControllerRoots& roots);

// The project limits, with what the VESK_ENGINE_MAX_* knobs set in place of the defaults.
ProjectLimits projectLimits();

}  // namespace vesk::engine

struct RipController;

namespace vesk::engine {

// Holds the controller for one call from the application: destroying the controller on another
// thread stops what it can of the calls in flight and waits for them to return.
class ControllerCall {
public:
    explicit ControllerCall(RipController& controller);
    ControllerCall(const ControllerCall&) = delete;
    ControllerCall& operator=(const ControllerCall&) = delete;
    ~ControllerCall();

private:
    RipController& _controller;
};

}  // namespace vesk::engine

// One engine controller. Destroying it stops the imports running on the application's threads,
// waits for every call in flight (vesk::engine::ControllerCall) and joins every thread it
// started.
struct RipController {
    explicit RipController(vesk::engine::ControllerRoots roots);
    RipController(const RipController&) = delete;
    RipController& operator=(const RipController&) = delete;
    ~RipController();

    // What the last print or maintenance run reported; a run's last word stays until the next
    // run speaks, whatever project or printer is current by then.
    std::string status() const;
    void setStatus(std::string status);

    const vesk::engine::ControllerRoots roots;
    vesk::engine::PreferencesStore preferences;
    // Read by the runtime's start-up (loadingDriverCatalog).
    vesk::engine::DriverCatalogLoader catalog;
    vesk::engine::SettingsStore settings;
    vesk::engine::IccLibrary icc;
    // Discovered at the end of the start-up and on refresh; stopped before anything it is read
    // with goes.
    vesk::engine::QueueDirectory queues;
    // Loaded with the catalogue; applies the selection to `settings`.
    vesk::engine::PresetStore presets;
    vesk::engine::RuntimeSequence runtime;
    // The open project. It swaps page settings in and out of `settings` through the bridge (which
    // lays new pages out on the default page of the printer `presets` has selected) and asks
    // `runtime` whether projects may open, so it comes after them and goes first.
    vesk::engine::SettingsStoreBridge pageSettings{settings, catalog, presets};
    vesk::engine::ProjectStore projects;
    std::atomic<bool> busy{false};
    std::atomic<double> printProgressPercent{0.0};
    // Renders from copies taken at each request, so it reads nothing of the above.
    vesk::engine::SoftProofRenderer previews;

private:
    friend class vesk::engine::ControllerCall;

    mutable std::mutex _statusMutex;
    std::string _status;

    std::mutex _callsMutex;
    std::condition_variable _callsEnded;
    int _calls = 0;

public:
    // Printing and maintenance. Last, so its thread has ended before anything it reports to goes.
    vesk::engine::output::PrintOutput output{
        roots.user, roots.cache,
        vesk::engine::output::OutputReport{[this](std::string text) { setStatus(std::move(text)); },
                                           busy, printProgressPercent}};
};
