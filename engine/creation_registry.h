// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "controller.h"

namespace vesk::engine {

// Asynchronous controller creation: each request builds its controller on a thread of its own;
// the application polls it by id.
class CreationRegistry {
public:
    enum PollAnswer : int32_t { failed = -1, pending = 0, done = 1 };

    static CreationRegistry& instance();

    CreationRegistry() = default;
    CreationRegistry(const CreationRegistry&) = delete;
    CreationRegistry& operator=(const CreationRegistry&) = delete;
    // Cancels what is still running and joins every creation thread.
    ~CreationRegistry();

    // Throws when the request cannot be scheduled (no thread or no memory).
    uint64_t begin(ControllerRoots roots);
    // Writes nothing while pending; a concluded request (done, failed, cancelled) is answered
    // once and then forgotten, so a later poll of it reads as unknown.
    int32_t poll(uint64_t id, RipController** controller, char** error);
    void cancel(uint64_t id);

private:
    struct Request;

    void work(const std::shared_ptr<Request>& request);
    void build(const std::shared_ptr<Request>& request);
    // Marks the request cancelled and hands its thread to the retired list. Under the lock.
    void retire(const std::shared_ptr<Request>& entry, std::unique_ptr<RipController>& abandoned);
    // Joins the threads of cancelled requests that have returned; the others wait for the next
    // cancel, begin or the registry's end.
    void joinFinishedRetired();

    std::mutex _mutex;
    std::condition_variable _wake;
    uint64_t _lastId = 0;
    std::map<uint64_t, std::shared_ptr<Request>> _requests;
    std::vector<std::shared_ptr<Request>> _retired;  // cancelled, their threads still to join
};

}  // namespace vesk::engine
