// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "output/render/worker_pool.h"

#include <algorithm>
#include <utility>

#include "base/thread_start.h"

namespace vesk::engine::output {

// Hands numbered items to a fixed set of threads. run() publishes a batch under the mutex and
// wakes the threads; loop() claims the next number under the lock, calls the work without it, and
// wakes run() when the last item is done. The pool holds one batch at a time, so calls to run()
// must not overlap.
WorkerPool::WorkerPool(std::size_t threads) {
    try {
        for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
            _threads.push_back(startThread([this, i] { loop(i); }));
        }
    } catch (...) {
        // A constructor that throws gets no destructor call, and destroying a joinable std::thread
        // ends the program, so the threads already started are joined here.
        stop();
        throw;
    }
}

WorkerPool::~WorkerPool() {
    stop();
}

void WorkerPool::stop() noexcept {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_all();
    for (std::thread& thread : _threads) {
        thread.join();
    }
    _threads.clear();
}

void WorkerPool::run(std::size_t count, const Work& work) {
    std::unique_lock lock(_mutex);
    _work = &work;
    _count = count;
    _next = 0;
    _failure = nullptr;
    _wake.notify_all();
    // Handing out the last number is not enough: threads still use the caller's work object until
    // _busy is 0.
    _done.wait(lock, [this] { return _next >= _count && _busy == 0; });
    _work = nullptr;
    if (std::exception_ptr failure = std::exchange(_failure, nullptr)) {
        std::rethrow_exception(failure);
    }
}

void WorkerPool::loop(std::size_t worker) {
    std::unique_lock lock(_mutex);
    while (true) {
        _wake.wait(lock, [this] { return _stopping || (_work != nullptr && _next < _count); });
        if (_stopping) {
            return;
        }
        const std::size_t item = _next++;
        ++_busy;
        const Work& work = *_work;
        lock.unlock();
        try {
            work(item, worker);
        } catch (...) {
            std::lock_guard failed(_mutex);
            // Only the first failure is kept, and the remaining items still run.
            if (!_failure) {
                _failure = std::current_exception();
            }
        }
        lock.lock();
        --_busy;
        if (_next >= _count && _busy == 0) {
            _done.notify_all();
        }
    }
}

}  // namespace vesk::engine::output
