// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vesk::engine::output {

// A few threads that share out a piece of work; run() returns when all of it is done.
class WorkerPool {
public:
    // Work gets an item number and the number of the thread that runs it (0..size()-1), so a
    // thread can keep state of its own from one run to the next.
    using Work = std::function<void(std::size_t item, std::size_t worker)>;

    // Throws std::system_error when the threads cannot be started.
    explicit WorkerPool(std::size_t threads);
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool();

    std::size_t size() const { return _threads.size(); }
    // Runs work for items 0..count-1 and rethrows the first failure.
    void run(std::size_t count, const Work& work);

private:
    void loop(std::size_t worker);
    void stop() noexcept;

    std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _done;
    const Work* _work = nullptr;
    std::size_t _count = 0;
    std::size_t _next = 0;
    std::size_t _busy = 0;
    bool _stopping = false;
    std::exception_ptr _failure;
    std::vector<std::thread> _threads;
};

}  // namespace vesk::engine::output
