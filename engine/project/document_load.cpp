// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "project/document_load.h"

#include <exception>
#include <utility>

#include "base/thread_start.h"

namespace vesk::engine {

// Runs one load at a time through idle, running and finished. The work runs on its own thread and
// leaves a commit step or an error text under the mutex; poll() takes that result, runs the commit
// on the caller's thread and frees the slot. A replacing load that arrives during an adding one
// waits in _next until poll() has taken the earlier answer.
std::string errorResult(const std::exception& error) {
    return std::string("error: ") + error.what();
}

DocumentLoad::~DocumentLoad() {
    {
        // Setting the flag under the lock keeps a thread about to sleep out its delay from missing
        // the wake-up. A commit not yet polled is dropped unrun.
        std::lock_guard lock(_mutex);
        _cancelled = true;
    }
    _wake.notify_all();
    if (_thread.joinable()) {
        _thread.join();
    }
}

bool DocumentLoad::begin(Work work, Kind kind, std::chrono::milliseconds delay) {
    {
        std::lock_guard lock(_mutex);
        if (_state == State::idle) {
            start(std::move(work), kind, delay);
            return true;
        }
        // Only one load can wait: with an import in flight, a first open is queued, while a second
        // open or another import gets false.
        if (kind != Kind::replacesProject || _kind != Kind::addsToProject || _next) {
            return false;
        }
        _next = Next{std::move(work), kind, delay};
        _cancelled = true;
    }
    _wake.notify_all();
    return true;
}

void DocumentLoad::start(Work work, Kind kind, std::chrono::milliseconds delay) {
    if (_thread.joinable()) {
        // Joining with the mutex held cannot deadlock, because the old thread took its last lock
        // in finish().
        _thread.join();  // finished and polled already
    }
    _commit = nullptr;
    _error.clear();
    _kind = kind;
    // Clears the cancel that may have ended the previous load, which would otherwise stop this one
    // too.
    _cancelled = false;
    // The thread is started before the state says so: one that cannot start leaves no load
    // behind to wait for. It cannot finish before this returns, as finish() takes the lock.
    _thread = startThread([this, delay, work = std::move(work)] {
        if (delay.count() > 0) {
            std::unique_lock lock(_mutex);
            // A cancel only cuts the delay short; the work is still called and sees the flag set.
            _wake.wait_for(lock, delay, [this] { return _cancelled.load(); });
        }
        try {
            finish(work(_cancelled), {});
        } catch (const std::exception& error) {
            finish(nullptr, errorResult(error));
        } catch (...) {
            finish(nullptr, "error: The document could not be loaded.");
        }
    });
    _state = State::running;
}

void DocumentLoad::projectReplaced() {
    {
        std::lock_guard lock(_mutex);
        if (_state != State::running || _kind != Kind::addsToProject) {
            return;
        }
        _cancelled = true;
    }
    _wake.notify_all();
}

bool DocumentLoad::superseded() const {
    std::lock_guard lock(_mutex);
    return _next.has_value();
}

void DocumentLoad::finish(Commit commit, std::string error) {
    std::lock_guard lock(_mutex);
    _commit = std::move(commit);
    _error = std::move(error);
    _state = State::finished;
}

std::optional<std::string> DocumentLoad::poll() {
    Commit commit;
    std::string answer;
    {
        std::lock_guard lock(_mutex);
        switch (_state) {
            case State::idle:
                return std::string("error: No document is loading.");
            case State::running:
                return std::nullopt;
            case State::finished:
                break;
        }
        // A load waiting for this answer holds the slot from now on.
        _state = _next ? State::running : State::idle;
        commit = std::exchange(_commit, nullptr);
        answer = std::exchange(_error, {});
    }
    // Runs unlocked, since a commit that calls superseded() would otherwise deadlock. _next is
    // still set here, so that call answers true.
    if (commit) {
        try {
            answer = commit();
        } catch (const std::exception& error) {
            answer = errorResult(error);
        }
    }
    std::lock_guard lock(_mutex);
    if (_next) {
        Next next = std::move(*_next);
        _next.reset();
        try {
            start(std::move(next.work), next.kind, next.delay);
        } catch (const std::exception& error) {
            // The failed start becomes a finished load, so the next poll() reports it.
            _state = State::finished;
            _error = errorResult(error);
        }
    }
    return answer;
}

}  // namespace vesk::engine
