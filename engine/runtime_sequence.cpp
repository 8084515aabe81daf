// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "runtime_sequence.h"

#include "base/thread_start.h"
#include "knobs/engine_knobs.h"

namespace vesk::engine {

// Walks a start-up through three steps to a final state on a worker thread, which then sleeps
// until a retry or a stop. run() publishes each step, waits the configured delay and does the
// step's work; a failure or an interruption skips the remaining steps. _mutex guards the flags,
// the state and the step work, and _wake carries stop and retry requests into the waits. The
// destructor goes through stop(), so the thread is joined before the members it uses are
// destroyed.
RuntimeSequence::~RuntimeSequence() {
    stop();
}

void RuntimeSequence::start() {
    std::string failure;
    {
        std::lock_guard lock(_mutex);
        if (_started || _stopping) {
            return;
        }
        try {
            // If this throws, _started stays false, which is what lets retry() come back through
            // start().
            _thread = startThread([this] { run(); });
            _started = true;
            return;
        } catch (const std::exception& error) {
            failure = std::string("The print worker could not be started: ") + error.what() + ".";
        }
    }
    // Not started: the start ends degraded with why, and a retry tries again.
    publish(degraded, std::move(failure));
}

void RuntimeSequence::retry() {
    {
        std::lock_guard lock(_mutex);
        if (_started) {
            _restart = true;
            _wake.notify_all();
            return;
        }
    }
    // Reached with _mutex released, because start() takes the same non-recursive mutex.
    start();
}

void RuntimeSequence::stop() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        _wake.notify_all();
    }
    // Joined without _mutex, since the worker needs that mutex to see _stopping and leave.
    if (_thread.joinable()) {
        _thread.join();
    }
    setCallback(nullptr, nullptr);
}

int32_t RuntimeSequence::code() const {
    std::lock_guard lock(_mutex);
    return _code;
}

std::string RuntimeSequence::error() const {
    std::lock_guard lock(_mutex);
    return _error;
}

void RuntimeSequence::setStepWork(int32_t step, std::function<std::string()> work) {
    std::lock_guard lock(_mutex);
    _stepWork[step] = std::move(work);
}

std::string RuntimeSequence::runStepWork(int32_t step) {
    std::function<std::string()> work;
    {
        std::lock_guard lock(_mutex);
        const auto found = _stepWork.find(step);
        if (found == _stepWork.end()) {
            return {};
        }
        // The work is copied out and called unlocked, so code(), error() and stop() are not
        // blocked while it runs.
        work = found->second;
    }
    return work();
}

void RuntimeSequence::setCallback(RipRuntimeReadinessCallback callback, void* userData) {
    std::lock_guard lock(_callbackMutex);
    _callback = callback;
    _userData = userData;
}

void RuntimeSequence::run() {
    for (;;) {
        {
            std::unique_lock lock(_mutex);
            if (_stopping) {
                return;
            }
            // Cleared before the steps begin, so a retry arriving during them is still set at the
            // wait below and starts another run.
            _restart = false;
        }
        const ReadinessKnob knob = readinessKnob();
        bool interrupted = false;
        for (const int32_t step : {loadingSettings, startingWorker, loadingDriverCatalog}) {
            publish(step, {});
            if (!pause(knob.stepDelay)) {
                interrupted = true;
                break;
            }
            if (std::string failure = runStepWork(step); !failure.empty()) {
                publish(degraded, std::move(failure));
                interrupted = true;
                break;
            }
        }
        if (!interrupted) {
            if (knob.outcome == ReadinessOutcome::degraded) {
                publish(degraded, "Driver catalogue could not be loaded.");
            } else if (knob.outcome == ReadinessOutcome::ready) {
                publish(ready, {});
            }
        }
        // Idle until a retry or the end; a stuck start stays in its last step.
        std::unique_lock lock(_mutex);
        _wake.wait(lock, [this] { return _stopping || _restart; });
        if (_stopping) {
            return;
        }
    }
}

bool RuntimeSequence::pause(std::chrono::milliseconds delay) {
    std::unique_lock lock(_mutex);
    _wake.wait_for(lock, delay, [this] { return _stopping || _restart; });
    return !_stopping && !_restart;
}

void RuntimeSequence::publish(int32_t code, std::string error) {
    {
        std::lock_guard lock(_mutex);
        // A repeated state is not announced: the first run publishes loadingSettings with no
        // error, which equals the initial values, so the first callback comes with startingWorker.
        if (_code == code && _error == error) {
            return;
        }
        _code = code;
        _error = std::move(error);
    }
    // _mutex is already released here, so the callback may call code() and error().
    std::lock_guard lock(_callbackMutex);
    if (_callback != nullptr) {
        _callback(_userData);
    }
}

}  // namespace vesk::engine
