// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vesk::engine {

// A printer the system's print service offers.
struct DiscoveredQueue {
    // "cups://<queue>" for a queue of the print service, "bonjour://<name>" for a network
    // printer it found by DNS-SD.
    std::string id;
    // The name the print service knows it by.
    std::string name;
    std::string displayName;
    std::string makeAndModel;
    std::string detail;
    std::string deviceUri;
    bool isDefault = false;
};

// The printer queues of the print service (libcups, which honours CUPS_SERVER), discovered on a
// thread of this directory. A discovery runs when asked and once more when asked again while it
// runs; stop() cancels one in flight and joins the thread.
class QueueDirectory {
public:
    QueueDirectory() = default;
    QueueDirectory(const QueueDirectory&) = delete;
    QueueDirectory& operator=(const QueueDirectory&) = delete;
    ~QueueDirectory();

    // Starts a discovery; never waits for one.
    void refresh();
    // Until the first discovery has ended, and while one runs or is asked for.
    bool loading() const;
    // What the last finished discovery found, in the print service's order.
    std::vector<DiscoveredQueue> queues() const;
    std::optional<DiscoveredQueue> queue(const std::string& id) const;
    void stop();

private:
    void run();

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::thread _thread;
    bool _stopping = false;
    bool _requested = false;
    bool _running = false;
    bool _finishedOnce = false;
    // Read by libcups while it enumerates; set to stop it early.
    std::atomic<int> _cancel{0};
    std::vector<DiscoveredQueue> _queues;
};

}  // namespace vesk::engine
