// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace vesk::engine {

// One asynchronous document load at a time, on a thread of its own. The work runs there and
// hands back a commit step; the commit runs on the thread that polls, so the result joins the
// project on the same thread as every other project change. Loads answer in the order they
// began: a load that replaces the project may begin while one that adds to it is in flight,
// which is then cancelled, and starts once that one's answer has been taken.
class DocumentLoad {
public:
    // Runs on the polling thread; answers the final text ("" for success).
    using Commit = std::function<std::string()>;
    // Runs on the load thread; throws to fail. Should stop early once `cancelled` is true.
    using Work = std::function<Commit(const std::atomic<bool>& cancelled)>;
    // What a load does to the open project: adds to it (an import), which is of no use once
    // another project has taken its place, or replaces it (an open).
    enum class Kind { addsToProject, replacesProject };

    DocumentLoad() = default;
    DocumentLoad(const DocumentLoad&) = delete;
    DocumentLoad& operator=(const DocumentLoad&) = delete;
    // Cancels a load in flight and waits for its thread.
    ~DocumentLoad();

    // False when a load is still running or its result has not been polled yet, unless this one
    // replaces the project and that one only adds to it: that one is cancelled and this one
    // waits for its answer to be taken. The work starts after `delay` (a test knob; a cancel
    // ends the wait). Throws std::system_error when its thread cannot start, and is then as
    // before; a waiting load whose thread cannot start answers why.
    bool begin(Work work, Kind kind,
               std::chrono::milliseconds delay = std::chrono::milliseconds(0));
    // The open project was replaced: a load in flight that adds to it is cancelled and ends
    // within moments; its answer is still polled.
    void projectReplaced();
    // Whether the load in flight was cancelled for one that replaces the project.
    bool superseded() const;
    // Never waits: nullopt while the work runs, then the final text once, and the next load
    // starts. Without a load, a text saying so.
    std::optional<std::string> poll();

private:
    enum class State { idle, running, finished };

    struct Next {
        Work work;
        Kind kind;
        std::chrono::milliseconds delay;
    };

    // With _mutex held.
    void start(Work work, Kind kind, std::chrono::milliseconds delay);
    void finish(Commit commit, std::string error);

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    State _state = State::idle;
    Commit _commit;
    std::string _error;
    Kind _kind = Kind::replacesProject;
    std::atomic<bool> _cancelled{false};
    std::thread _thread;
    std::optional<Next> _next;  // starts once the load in flight has answered
};

// "error: " and the exception's message.
std::string errorResult(const std::exception& error);

}  // namespace vesk::engine
