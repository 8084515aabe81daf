// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// A command run as a process of its own, measured by the kernel's account of it, and the median
// of several runs.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "peak_memory.h"

namespace vesk::test {

struct ChildRun {
    double wall = 0;
    double cpu = 0;
    // The process's peak resident memory. The kernel counts what the child was forked with too,
    // so the process that runs children must stay smaller than any of them.
    double peakMB = 0;
    // The most anonymous memory it held, what the machine could not reclaim.
    double anonMB = 0;
    std::string output;  // what it wrote to its standard output
};

// Runs `arguments` (the program first, looked up in PATH) and waits for it; exits the benchmark
// when it fails.
inline ChildRun runChild(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    int ends[2];
    if (pipe(ends) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(ends[1], STDOUT_FILENO);
        close(ends[0]);
        close(ends[1]);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(ends[1]);
    ChildRun run;
    AnonPeak anon(std::to_string(child));
    char chunk[4096];
    for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;) {
        run.output.append(chunk, static_cast<std::size_t>(n));
    }
    close(ends[0]);
    run.anonMB = static_cast<double>(anon.stop()) / 1024.0;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", arguments.front().c_str());
        std::exit(1);
    }
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    run.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return run;
}

// Runs `work` in a forked process of its own and answers whether it returned true: what it
// takes (drawing an artwork, say) never adds to the peak of the process that runs children.
inline bool runForked(const std::function<bool()>& work) {
    const pid_t child = fork();
    if (child == 0) {
        _exit(work() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The median of each figure over several runs of the same command.
inline ChildRun medianOf(const std::vector<ChildRun>& runs) {
    const auto of = [&runs](double ChildRun::*field) {
        std::vector<double> values;
        for (const ChildRun& run : runs) {
            values.push_back(run.*field);
        }
        return median(values);
    };
    ChildRun middle;
    middle.wall = of(&ChildRun::wall);
    middle.cpu = of(&ChildRun::cpu);
    middle.peakMB = of(&ChildRun::peakMB);
    return middle;
}

}  // namespace vesk::test
