// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
#include "timing/timing_log.h"

#include <array>
#include <charconv>
#include <mutex>
#include <utility>

namespace vesk::engine::output {

namespace {

// Lines nobody takes must not pile up without end.
constexpr std::size_t kMaxBytes = 1 << 20;

// Guards g_lines, which is shared by the whole process; add and take both lock it.
std::mutex g_mutex;
std::string g_lines;

}  // namespace

TimingLog& TimingLog::instance() {
    static TimingLog log;
    return log;
}

void TimingLog::add(int run, std::string_view stage, std::chrono::steady_clock::duration took) {
    const double ms = std::chrono::duration<double, std::milli>(took).count();
    std::array<char, 32> number{};
    const auto end =
        std::to_chars(number.data(), number.data() + number.size(), ms, std::chars_format::fixed, 1)
            .ptr;
    // Built before the lock is taken, so other threads wait only for the append.
    const std::string line = "Print timing: job " + std::to_string(run) + " " + std::string(stage) +
                             " " + std::string(number.data(), end) + " ms\n";
    std::lock_guard lock(g_mutex);
    // A line that would pass the limit is dropped whole and the older ones stay.
    if (g_lines.size() + line.size() <= kMaxBytes) {
        g_lines += line;
    }
}

std::string TimingLog::take() {
    std::lock_guard lock(g_mutex);
    // Emptying the text in the same locked step means no line is lost or returned twice.
    return std::exchange(g_lines, {});
}

void StageTimer::done() {
    // The destructor calls done() too; the flag keeps a stage ended by hand from being logged
    // again.
    if (!_done) {
        _done = true;
        TimingLog::instance().add(_run, _stage, std::chrono::steady_clock::now() - _start);
    }
}

}  // namespace vesk::engine::output
