// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "creation_registry.h"

#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "base/thread_start.h"
#include "knobs/engine_knobs.h"
#include "text/engine_text.h"

namespace vesk::engine {

// Builds controllers on threads of their own, so that callers need not wait for a start. begin()
// registers a request and starts its thread, build() makes the controller without holding the
// lock, and poll() takes an ended request out and passes its controller or error on. cancel()
// leaves the entry marked and its thread on the retired list, which later begin() and cancel()
// calls clear of finished threads. _mutex guards both lists and the requests' changing fields.
// Threads are joined only with it released, because a worker needs it to finish.
struct CreationRegistry::Request {
    enum class State { pending, done, failed, cancelled };

    explicit Request(ControllerRoots requestRoots) : roots(std::move(requestRoots)) {}

    const ControllerRoots roots;
    State state = State::pending;
    std::unique_ptr<RipController> controller;
    std::string error;
    std::thread worker;
    bool finished = false;  // the worker has returned and only waits to be joined
};

CreationRegistry& CreationRegistry::instance() {
    static CreationRegistry registry;
    return registry;
}

CreationRegistry::~CreationRegistry() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(_mutex);
        for (auto& [id, request] : _requests) {
            // Marking pending requests ends their wait in build() early; one already building
            // drops its controller when it sees the mark.
            if (request->state == Request::State::pending) {
                request->state = Request::State::cancelled;
            }
            if (request->worker.joinable()) {
                workers.push_back(std::move(request->worker));
            }
        }
        for (auto& request : _retired) {
            // A cancelled request can be in both lists. The loop above has then moved its thread
            // out, so it is no longer joinable here and is not collected twice.
            if (request->worker.joinable()) {
                workers.push_back(std::move(request->worker));
            }
        }
        _retired.clear();
        _wake.notify_all();
    }
    for (auto& worker : workers) {
        worker.join();
    }
    // Only after the joins, when no worker uses a request any more. Controllers that were finished
    // but never polled are destroyed here.
    _requests.clear();
}

uint64_t CreationRegistry::begin(ControllerRoots roots) {
    joinFinishedRetired();
    auto request = std::make_shared<Request>(std::move(roots));
    std::lock_guard lock(_mutex);
    const uint64_t id = _lastId + 1;
    // Registered first, so a failing thread start leaves the registry as it was.
    _requests.emplace(id, request);
    try {
        // Started under the lock, so the worker cannot get past its first lock in build() before
        // `worker` is assigned.
        request->worker = startThread([this, request] { work(request); });
    } catch (...) {
        _requests.erase(id);
        throw;
    }
    // Advanced only after a successful start, so an id whose thread failed to start is given out
    // again.
    _lastId = id;
    return id;
}

void CreationRegistry::work(const std::shared_ptr<Request>& request) {
    build(request);
    std::lock_guard lock(_mutex);
    // The worker's last act, so a join that follows it waits only for the thread to return.
    request->finished = true;
}

void CreationRegistry::build(const std::shared_ptr<Request>& request) {
    {
        std::unique_lock lock(_mutex);
        // The test on the state ignores stray wake-ups and sees a cancel made before the wait
        // began.
        _wake.wait_for(lock, createDelay(),
                       [&] { return request->state == Request::State::cancelled; });
        if (request->state == Request::State::cancelled) {
            return;
        }
    }
    std::unique_ptr<RipController> controller;
    std::string error;
    try {
        prepareRoots(request->roots);
        controller = std::make_unique<RipController>(request->roots);
        controller->runtime.start();
    } catch (const std::exception& failure) {
        // start() may throw with the controller already made; dropping it makes the request end as
        // failed, not done.
        controller.reset();
        error = failure.what();
    }
    std::unique_lock lock(_mutex);
    // Checked again because a cancel may have come while the controller was built without the
    // lock.
    if (request->state == Request::State::cancelled) {
        lock.unlock();
        return;  // the controller, if any, is destroyed here on the creation thread
    }
    if (controller) {
        request->controller = std::move(controller);
        request->state = Request::State::done;
    } else {
        request->error = std::move(error);
        request->state = Request::State::failed;
    }
}

int32_t CreationRegistry::poll(uint64_t id, RipController** controller, char** error) {
    std::shared_ptr<Request> request;
    std::thread worker;
    {
        std::lock_guard lock(_mutex);
        const auto it = _requests.find(id);
        if (it == _requests.end()) {
            writeError(error, "Unknown controller creation request.");
            return failed;
        }
        if (it->second->state == Request::State::pending) {
            return pending;
        }
        // The entry leaves the registry with its first final answer, so a second poll of the same
        // id reports an unknown request.
        request = std::move(it->second);
        _requests.erase(it);
        // A cancelled request's thread belongs to the retired list.
        if (request->state != Request::State::cancelled) {
            worker = std::move(request->worker);
        }
    }
    if (worker.joinable()) {
        // The state was set before work() returned, so this waits only for the thread's last
        // steps, not for a build.
        worker.join();
    }
    switch (request->state) {
        case Request::State::done:
            // Without a slot the request keeps the controller and destroys it on return; otherwise
            // release() makes the caller its owner.
            if (controller == nullptr) {
                writeError(error, "No slot for the created controller.");
                return failed;
            }
            *controller = request->controller.release();
            return done;
        case Request::State::failed:
            writeError(error, request->error);
            return failed;
        // Only a cancelled request gets here, as a pending one returned above.
        default:
            writeError(error, "Controller creation was cancelled.");
            return failed;
    }
}

void CreationRegistry::cancel(uint64_t id) {
    // Declared outside the locked block, so a finished controller is destroyed with _mutex
    // released; its destructor may wait for calls and threads.
    std::unique_ptr<RipController> abandoned;
    {
        std::lock_guard lock(_mutex);
        const auto it = _requests.find(id);
        if (it != _requests.end()) {
            retire(it->second, abandoned);
        }
    }
    joinFinishedRetired();
}

// The caller holds _mutex and destroys `abandoned` after releasing it.
void CreationRegistry::retire(const std::shared_ptr<Request>& entry,
                              std::unique_ptr<RipController>& abandoned) {
    {
        Request& request = *entry;
        request.state = Request::State::cancelled;
        abandoned = std::move(request.controller);
        // Nobody may poll a cancelled request again, so its thread is joined here rather than
        // by a poll; the entry stays, without thread or controller, to answer a late poll.
        if (request.worker.joinable()) {
            _retired.push_back(entry);
        }
        _wake.notify_all();
    }
}

void CreationRegistry::joinFinishedRetired() {
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(_mutex);
        std::erase_if(_retired, [&](const std::shared_ptr<Request>& request) {
            // A thread still building stays for a later sweep, so neither begin() nor cancel()
            // waits for a build.
            if (!request->finished) {
                return false;
            }
            workers.push_back(std::move(request->worker));
            return true;
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
}

}  // namespace vesk::engine
