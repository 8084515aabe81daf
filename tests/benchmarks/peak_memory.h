// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The peak memory a benchmark reports: the peak resident memory, and beside it the peak of what
// the machine cannot reclaim. Pages of a file mapping are resident too, but the kernel drops
// them (or writes them back) whenever it needs the room, so only anonymous memory is a cost.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>

namespace vesk::test {

namespace detail {
// A "<name>: <n> kB" line of /proc/<process>/status, -1 when unknown.
inline long statusKilobytes(const char* process, const char* name) {
    const std::string file = std::string("/proc/") + process + "/status";
    const std::string format = std::string(name) + ": %ld kB";
    std::FILE* status = std::fopen(file.c_str(), "r");
    long kilobytes = -1;
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        std::sscanf(line, format.c_str(), &kilobytes);
    }
    if (status != nullptr) {
        std::fclose(status);
    }
    return kilobytes;
}
}  // namespace detail

// VmHWM of a process ("self" or a process id): its peak resident memory in kB, -1 when unknown.
inline long peakKilobytes(const char* process = "self") {
    return detail::statusKilobytes(process, "VmHWM");
}

// RssAnon of a process: the anonymous memory it holds now, in kB, -1 when unknown.
inline long anonKilobytes(const char* process = "self") {
    return detail::statusKilobytes(process, "RssAnon");
}

// Starts the process's peak memory afresh, so a job's own peak is seen apart from what
// preparing its artwork took.
inline void resetPeak() {
    std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (refs != nullptr) {
        std::fputs("5", refs);
        std::fclose(refs);
    }
}

// The most anonymous memory a process held while this lives. The kernel keeps no high-water
// mark of it, so a thread reads RssAnon every millisecond.
class AnonPeak {
public:
    explicit AnonPeak(std::string process = "self")
        : _process(std::move(process)), _sampler([this] {
            while (!_done.load()) {
                sample();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }) {}
    AnonPeak(const AnonPeak&) = delete;
    AnonPeak& operator=(const AnonPeak&) = delete;
    ~AnonPeak() { stop(); }

    // Ends the sampling, with one last look; the most seen, in kB (-1 when unknown).
    long stop() {
        if (_sampler.joinable()) {
            _done = true;
            _sampler.join();
            sample();
        }
        return _most.load();
    }

private:
    void sample() {
        const long now = anonKilobytes(_process.c_str());
        long most = _most.load();
        while (now > most && !_most.compare_exchange_weak(most, now)) {
        }
    }

    const std::string _process;
    std::atomic<bool> _done{false};
    std::atomic<long> _most{-1};
    std::thread _sampler;
};

}  // namespace vesk::test
