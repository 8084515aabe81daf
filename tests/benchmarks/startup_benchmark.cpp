// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Start-up to the main screen's first painted frame ("main_screen.first_frame" in the startup
// log) against a bare Qt window that shows a line of text to its first paint, each a fresh process,
// several times in turn. Prints each run, the medians, where the application's time went, and the
// ratio of the medians (ours over the bare window's). Never run by the tests; the numbers come from
// a release tree:
//   cmake --preset release -DVESK_BUILD_BENCHMARKS=ON
//   cmake --build --preset release --target startup_benchmark
//   build/release/tests/bin/startup_benchmark [runs, default 9]
// The platform is QT_QPA_PLATFORM as set, else offscreen (without the display of the
// environment); run under xvfb-run with QT_QPA_PLATFORM=xcb for a real display server.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

constexpr auto kStartLimit = std::chrono::seconds(30);

// The marks of the startup log shown in the breakdown, in the order they happen: the window's
// first frame is the start-up spinner, the engine library opens after it, the main screen is
// built over the opened library, and the shell follows once the engine's controller has started.
const std::vector<std::string> kMarks = {
    "app.entry",
    "trevane.first_frame.complete",
    "ffi.initialize.begin",
    "ffi.initialize.complete",
    "startup.root.ready",
    "main_screen.first_frame",
    "app_state.initialize.complete",
};

long long millisecondsNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
        .count();
}

// The environment of a child: ours, with the platform, UTC (the log's stamps are local time)
// and fresh folders under `root`.
std::vector<std::string> childEnvironment(const fs::path& root) {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    if (variables["QT_QPA_PLATFORM"].empty()) {
        variables["QT_QPA_PLATFORM"] = "offscreen";
    }
    // Offscreen connects to no display server: a display left in the environment would still
    // have the application (its colour scheme, its input methods) talk to one.
    if (variables["QT_QPA_PLATFORM"] == "offscreen") {
        variables.erase("DISPLAY");
        variables.erase("WAYLAND_DISPLAY");
    }
    variables["TZ"] = "UTC";
    variables["LC_ALL"] = "C.UTF-8";
    variables.erase("LANGUAGE");
    variables.erase("USERPROFILE");
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        std::string folder = name;
        std::transform(folder.begin(), folder.end(), folder.begin(), ::tolower);
        const fs::path path = root / folder;
        fs::create_directories(path);
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::replace);
        variables[name] = path.string();
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : variables) {
        result.push_back(name + "=" + value);
    }
    return result;
}

struct Child {
    pid_t pid = -1;
    int output = -1;  // read end of its standard output
};

Child spawn(const std::string& program, const std::vector<std::string>& environment) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
    std::vector<char*> envp;
    for (const std::string& entry : environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    Child child;
    if (posix_spawn(&child.pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) !=
        0) {
        child.pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    child.output = pipeEnds[0];
    return child;
}

void finish(Child& child, int signal) {
    if (child.pid > 0) {
        if (signal != 0) {
            kill(child.pid, signal);
        }
        int status = 0;
        waitpid(child.pid, &status, 0);
    }
    if (child.output >= 0) {
        close(child.output);
    }
}

// "2026-12-16T09:54:39.123 | event ..." in UTC: ms since the epoch, or nothing.
std::optional<long long> stampOf(const std::string& line) {
    std::tm time{};
    int millis = 0;
    if (std::sscanf(line.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d", &time.tm_year, &time.tm_mon,
                    &time.tm_mday, &time.tm_hour, &time.tm_min, &time.tm_sec, &millis) != 7) {
        return std::nullopt;
    }
    time.tm_year -= 1900;
    time.tm_mon -= 1;
    return static_cast<long long>(timegm(&time)) * 1000 + millis;
}

// The first stamp of each event in the log.
std::map<std::string, long long> marksIn(const fs::path& log) {
    std::map<std::string, long long> marks;
    std::ifstream file(log);
    std::string line;
    while (std::getline(file, line)) {
        const auto bar = line.find(" | ");
        const auto stamp = stampOf(line);
        if (bar == std::string::npos || !stamp) {
            continue;
        }
        const auto end = line.find(" | ", bar + 3);
        marks.emplace(line.substr(bar + 3, end == std::string::npos ? end : end - bar - 3), *stamp);
    }
    return marks;
}

// Milliseconds from the spawn to each mark, up to the main screen's first frame and the end of
// the application state's start.
std::optional<std::map<std::string, long long>> timeApplication(const fs::path& root) {
    const auto environment = childEnvironment(root);
    const fs::path log = root / "xdg_state_home" / "Vesk Studio" / "startup.log";
    fs::remove(log);
    const long long start = millisecondsNow();
    Child child = spawn(VESK_STUDIO_PATH, environment);
    if (child.pid < 0) {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
    std::optional<std::map<std::string, long long>> result;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        auto marks = marksIn(log);
        // Also the end of the application state's start, after which the shell replaces the
        // main screen's placeholder: the breakdown shows it.
        if (marks.count("main_screen.first_frame") != 0 &&
            (marks.count("app_state.initialize.complete") != 0 ||
             marks.count("app_state.initialize.failed") != 0)) {
            for (auto& [name, stamp] : marks) {
                stamp -= start;
            }
            result = std::move(marks);
            break;
        }
        if (waitpid(child.pid, nullptr, WNOHANG) == child.pid) {
            child.pid = -1;
            break;
        }
    }
    finish(child, SIGTERM);
    return result;
}

std::optional<long long> timeBareWindow(const fs::path& root) {
    const long long start = millisecondsNow();
    Child child = spawn(VESK_BARE_WINDOW_PATH, childEnvironment(root));
    if (child.pid < 0) {
        return std::nullopt;
    }
    char text[64] = {};
    const ssize_t got = read(child.output, text, sizeof text - 1);
    finish(child, 0);
    if (got <= 0) {
        return std::nullopt;
    }
    return std::atoll(text) - start;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const fs::path root =
        fs::temp_directory_path() / ("vesk-startup-benchmark-" + std::to_string(getpid()));
    // One warm-up start of each first: the first start writes the user's folders and caches.
    if (!timeApplication(root) || !timeBareWindow(root)) {
        std::fprintf(stderr, "the application or the bare window did not reach a first frame\n");
        fs::remove_all(root);
        return 1;
    }
    std::vector<double> application;
    std::vector<double> bare;
    std::map<std::string, std::vector<double>> marks;
    std::printf("%4s %14s %14s\n", "run", "application ms", "bare window ms");
    for (int run = 1; run <= runs; ++run) {
        const auto started = timeApplication(root);
        const auto window = timeBareWindow(root);
        if (!started || !window) {
            std::fprintf(stderr, "run %d did not reach a first frame\n", run);
            fs::remove_all(root);
            return 1;
        }
        application.push_back(double(started->at("main_screen.first_frame")));
        bare.push_back(double(*window));
        for (const std::string& mark : kMarks) {
            if (const auto found = started->find(mark); found != started->end()) {
                marks[mark].push_back(double(found->second));
            }
        }
        std::printf("%4d %14.0f %14.0f\n", run, application.back(), bare.back());
    }
    fs::remove_all(root);
    std::printf("\nApplication, median ms after the spawn:\n");
    for (const std::string& mark : kMarks) {
        if (!marks[mark].empty()) {
            std::printf("  %-28s %6.0f\n", mark.c_str(), median(marks[mark]));
        }
    }
    const double theirs = median(bare);
    const auto ratioAt = [&](const char* what, const std::string& mark) {
        if (!marks[mark].empty()) {
            const double ours = median(marks[mark]);
            std::printf("%-52s %6.0f ms, ratio %.2fx\n", what, ours, ours / theirs);
        }
    };
    std::printf("\n%-52s %6.0f ms\n", "bare Qt window with a line of text, its first paint",
                theirs);
    ratioAt("application, the window's first frame (spinner)", "trevane.first_frame.complete");
    ratioAt("application, the main screen's first frame", "main_screen.first_frame");
    ratioAt("application, its state started (the shell follows)", "app_state.initialize.complete");
    return 0;
}
