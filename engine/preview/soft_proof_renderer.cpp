// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "preview/soft_proof_renderer.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace vesk::engine {

namespace {

// Runs soft-proof renders on one worker thread and holds each outcome under its id until it is
// polled. An id enters _waiting with its job and leaves when run() takes the job or newer requests
// push it out; once it has an outcome it enters _finished. The mutex guards the entries and both
// queues, and is released while a render runs.
constexpr const char* kSuperseded = "Superseded by newer soft-proof requests.";
constexpr const char* kUnknown = "The soft-proof request is unknown or its result was dropped.";

}  // namespace

SoftProofRenderer::SoftProofRenderer(Render render) : _render(std::move(render)) {}

SoftProofRenderer::~SoftProofRenderer() {
    {
        // Set under the mutex, so the thread cannot miss it between testing its wait condition and
        // going to sleep.
        std::lock_guard lock(_mutex);
        _stopping = true;
        _stop.store(true);
    }
    _wake.notify_all();
    if (_thread.joinable()) {
        _thread.join();
    }
}

std::uint64_t SoftProofRenderer::request(SoftProofJob job) {
    std::unique_lock lock(_mutex);
    if (!_thread.joinable()) {
        _thread = std::thread([this] { run(); });
    }
    Entry entry;
    entry.job = std::move(job);
    const std::uint64_t id = add(std::move(entry));
    _waiting.push_back(id);
    // With 8 waiting, a ninth request fails the oldest; the render under way has already left
    // _waiting and does not count.
    if (_waiting.size() > kMaxWaiting) {
        const std::uint64_t oldest = _waiting.front();
        _waiting.pop_front();
        Entry& dropped = _entries.at(oldest);
        dropped.job.reset();
        dropped.state = State::failed;
        dropped.error = kSuperseded;
        finish(oldest);
    }
    lock.unlock();
    _wake.notify_one();
    return id;
}

std::uint64_t SoftProofRenderer::settle(State state, std::string error) {
    std::lock_guard lock(_mutex);
    Entry entry;
    entry.state = state;
    entry.error = std::move(error);
    const std::uint64_t id = add(std::move(entry));
    finish(id);
    return id;
}

SoftProofRenderer::Answer SoftProofRenderer::poll(std::uint64_t id) {
    std::lock_guard lock(_mutex);
    const auto found = _entries.find(id);
    if (found == _entries.end()) {
        return Answer{State::failed, {}, kUnknown};
    }
    if (found->second.state == State::rendering) {
        return Answer{State::rendering, {}, {}};
    }
    Answer answer{found->second.state, std::move(found->second.image),
                  std::move(found->second.error)};
    _entries.erase(found);
    // The id leaves _finished with its entry, or finish() would go on counting an outcome already
    // collected.
    _finished.erase(std::find(_finished.begin(), _finished.end(), id));
    return answer;
}

std::uint64_t SoftProofRenderer::add(Entry entry) {
    const std::uint64_t id = _nextId++;
    _entries.emplace(id, std::move(entry));
    return id;
}

void SoftProofRenderer::finish(std::uint64_t id) {
    _finished.push_back(id);
    // A ninth unclaimed outcome erases the oldest, whose id poll() then answers as unknown.
    while (_finished.size() > kMaxUnclaimed) {
        _entries.erase(_finished.front());
        _finished.pop_front();
    }
}

void SoftProofRenderer::run() {
    SoftProofProfiles profiles;
    std::unique_lock lock(_mutex);
    for (;;) {
        _wake.wait(lock, [&] { return _stopping || !_waiting.empty(); });
        // Tested before the queue, so jobs still waiting at destruction are not started.
        if (_stopping) {
            return;
        }
        const std::uint64_t id = _waiting.front();
        _waiting.pop_front();
        // Moved out because the render reads the job without the mutex.
        SoftProofJob job = std::move(*_entries.at(id).job);
        _entries.at(id).job.reset();
        job.stop = &_stop;
        lock.unlock();
        Entry outcome;
        try {
            outcome.image = _render(job, profiles);
            outcome.state = State::done;
        } catch (const std::exception& error) {
            outcome.state = State::failed;
            outcome.error = error.what();
        } catch (...) {
            outcome.state = State::failed;
            outcome.error = "Native soft-proof rendering failed.";
        }
        lock.lock();
        // The entry still exists: poll() leaves a rendering one in place and finish() erases only
        // ids in _finished.
        _entries.at(id) = std::move(outcome);
        finish(id);
    }
}

}  // namespace vesk::engine
