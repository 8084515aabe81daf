// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace vesk::engine::output {

// The print timing lines of every controller of the library, one per stage and output run, kept
// until the application takes them. Thread-safe.
class TimingLog {
public:
    static TimingLog& instance();

    void add(int run, std::string_view stage, std::chrono::steady_clock::duration took);
    // Everything since the last call, one line each ending in a line feed; "" when nothing.
    std::string take();

private:
    TimingLog() = default;
};

// Measures one stage of a run from construction until done() (or destruction).
class StageTimer {
public:
    StageTimer(int run, std::string_view stage)
        : _run(run), _stage(stage), _start(std::chrono::steady_clock::now()) {}
    StageTimer(const StageTimer&) = delete;
    StageTimer& operator=(const StageTimer&) = delete;
    ~StageTimer() { done(); }

    void done();

private:
    int _run;
    std::string _stage;
    std::chrono::steady_clock::time_point _start;
    bool _done = false;
};

}  // namespace vesk::engine::output
