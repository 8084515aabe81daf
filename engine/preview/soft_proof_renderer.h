// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "preview/soft_proof_imaging.h"
#include "preview/soft_proof_job.h"

namespace vesk::engine {

// Renders requested soft proofs one after another on a thread of its own, started with the
// first request, and keeps each result until it is polled once. Results nobody collects and
// requests nobody waits for are bounded: the oldest are dropped. Thread-safe; polling never
// waits for a render. Destroying it stops the render under way (the job's stop), starts no
// other and joins the thread.
class SoftProofRenderer {
public:
    static constexpr std::size_t kMaxUnclaimed = 8;
    static constexpr std::size_t kMaxWaiting = 8;

    enum class State { rendering, done, nothing, failed };
    struct Answer {
        State state = State::failed;
        SoftProofImage image;
        std::string error;
    };
    using Render = std::function<SoftProofImage(const SoftProofJob&, SoftProofProfiles&)>;

    explicit SoftProofRenderer(Render render = renderSoftProof);
    SoftProofRenderer(const SoftProofRenderer&) = delete;
    SoftProofRenderer& operator=(const SoftProofRenderer&) = delete;
    ~SoftProofRenderer();

    // Queues a render; never 0.
    std::uint64_t request(SoftProofJob job);
    // A request answered at once: nothing to show, or the failure's text.
    std::uint64_t settle(State state, std::string error = {});
    // rendering while it runs or waits; then its outcome, once. An unknown or dropped id fails.
    Answer poll(std::uint64_t id);

private:
    struct Entry {
        State state = State::rendering;
        std::optional<SoftProofJob> job;  // until the thread takes it
        SoftProofImage image;
        std::string error;
    };

    // Everything below with _mutex held.
    std::uint64_t add(Entry entry);
    void finish(std::uint64_t id);
    void run();

    const Render _render;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _stopping = false;
    // The renders' stop; read by them without the mutex.
    std::atomic<bool> _stop{false};
    std::uint64_t _nextId = 1;
    std::map<std::uint64_t, Entry> _entries;
    std::deque<std::uint64_t> _waiting;
    std::deque<std::uint64_t> _finished;  // oldest first
    std::thread _thread;
};

}  // namespace vesk::engine
