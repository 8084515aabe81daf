// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "abi/rip_ffi_types.h"

namespace vesk::engine {

// The controller's start-up: loading settings, starting the worker, loading the driver catalogue,
// then ready (or degraded). It runs on a thread of its own and calls the registered callback on
// that thread after every change.
class RuntimeSequence {
public:
    enum Code : int32_t {
        loadingSettings = 0,
        startingWorker = 1,
        loadingDriverCatalog = 2,
        ready = 3,
        degraded = 4,
    };

    RuntimeSequence() = default;
    RuntimeSequence(const RuntimeSequence&) = delete;
    RuntimeSequence& operator=(const RuntimeSequence&) = delete;
    ~RuntimeSequence();

    // Starts the sequence once; later calls do nothing. When its thread cannot start, the
    // sequence ends in degraded with why, and retry() tries again.
    void start();
    // Runs the sequence again from the beginning.
    void retry();
    // Ends the thread and drops the callback; no callback runs once this returns.
    void stop();

    int32_t code() const;
    std::string error() const;

    // Work done in a step before the sequence moves on; a non-empty answer ends the sequence in
    // degraded with that text. Set before start(); runs again on every retry.
    void setStepWork(int32_t step, std::function<std::string()> work);

    // Replaces the callback; waits for a callback in flight, so none of the old one runs after.
    void setCallback(RipRuntimeReadinessCallback callback, void* userData);

private:
    void run();
    // Waits up to the delay; false when stopped or restarted meanwhile.
    bool pause(std::chrono::milliseconds delay);
    void publish(int32_t code, std::string error);
    // "" when the step has no work or its work succeeded.
    std::string runStepWork(int32_t step);

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::thread _thread;
    bool _started = false;
    bool _stopping = false;
    bool _restart = false;
    int32_t _code = loadingSettings;
    std::string _error;
    std::map<int32_t, std::function<std::string()>> _stepWork;

    // Held while the callback runs, so replacing it waits for a call in flight. Recursive so that
    // a callback may itself replace the registration.
    std::recursive_mutex _callbackMutex;
    RipRuntimeReadinessCallback _callback = nullptr;
    void* _userData = nullptr;
};

}  // namespace vesk::engine
