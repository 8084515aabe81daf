// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Imports an A4 PDF of photo pages through the engine's import path (each page rendered at
// 300 dpi to PNG, with its thumbnail) and renders the same file with the vips command line tool
// (`vips copy doc.pdf[n=-1,dpi=300] out.v`), once each, and prints the ratio of the times. Never
// run by the tests; the numbers come from a release tree:
//   cmake --preset release -DVESK_BUILD_BENCHMARKS=ON
//   cmake --build --preset release --target pdf_render_benchmark
//   build/release/tests/bin/pdf_render_benchmark [pages, default 25]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "imaging/image_library.h"
#include "project/page_builder.h"
#include "project/project_limits.h"
#include "project/work_folder.h"
#include "synthetic_pdf.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// User and system time of this process or of its waited-for children.
double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Times {
    double wall = 0;
    double cpu = 0;
};

Times importTimes(const fs::path& pdf, const fs::path& cache) {
    const vesk::engine::ProjectLimits limits;
    vesk::engine::WorkFolder work(cache);
    const vesk::engine::PageBuilder builder(work, limits);
    const std::atomic<bool> cancelled{false};
    const double cpu = cpuSeconds(RUSAGE_SELF);
    const auto start = Clock::now();
    const auto pages = builder.importPdf(pdf, 0, cancelled);
    const Times times{secondsSince(start), cpuSeconds(RUSAGE_SELF) - cpu};
    for (const auto& page : pages) {
        vesk::engine::PageBuilder::discard(page);
    }
    return times;
}

Times vipsTimes(const fs::path& pdf, const fs::path& out) {
    const std::string input = pdf.string() + "[n=-1,dpi=300]";
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execlp("vips", "vips", "copy", input.c_str(), out.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    const Times times{secondsSince(start), cpuSeconds(RUSAGE_CHILDREN)};
    fs::remove(out);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "vips copy failed (is the vips command installed?)\n");
        std::exit(1);
    }
    return times;
}

}  // namespace

int main(int argc, char** argv) {
    const int pages = argc > 1 ? std::atoi(argv[1]) : 25;
    if (pages < 1) {
        std::fprintf(stderr, "usage: %s [pages]\n", argv[0]);
        return 2;
    }
    vesk::engine::imaging::requireImageLibrary();
    const fs::path folder =
        fs::temp_directory_path() / ("vesk-pdf-render-benchmark-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path pdf = vesk::test::writePhotoPdf(folder / "doc.pdf", pages);
    const Times import = importTimes(pdf, folder / "cache");
    const Times vips = vipsTimes(pdf, folder / "out.v");
    fs::remove_all(folder);
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("%d A4 pages at 300 dpi, load %.2f %.2f %.2f\n", pages, load[0], load[1], load[2]);
    // The processor time tells how much work each does where other load skews the clock.
    std::printf("  import: %7.2f s (%.3f s a page), processor %7.2f s\n", import.wall,
                import.wall / pages, import.cpu);
    std::printf("  vips:   %7.2f s (%.3f s a page), processor %7.2f s\n", vips.wall,
                vips.wall / pages, vips.cpu);
    std::printf("  ratio:  %7.2f (processor %.2f)\n", import.wall / vips.wall,
                import.cpu / vips.cpu);
    return 0;
}
