// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Imports an A4 PDF of photo pages through the engine's import path (each page rendered at
// 300 dpi to PNG, with its thumbnail) and renders the same file with the vips command line tool
// to one PNG (`vips copy doc.pdf[n=-1,dpi=300] all.png`). Each runs in a process of its own,
// in turn (A B A B …), and the medians of their processor time, wall time and peak resident
// memory are set against each other. Never run by the tests; the numbers come from a release
// tree:
//   cmake --preset release -DVESK_BUILD_BENCHMARKS=ON
//   cmake --build --preset release --target pdf_render_benchmark
//   build/release/tests/bin/pdf_render_benchmark [pages, default 25] [rounds, default 2]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "imaging/image_library.h"
#include "project/page_builder.h"
#include "project/project_limits.h"
#include "project/work_folder.h"
#include "synthetic_pdf.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kImportCommand = "--import";

struct Run {
    double wall = 0;
    double cpu = 0;
    double peakMB = 0;
};

// The child's own processor time and peak, from the kernel's account of it.
Run runChild(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (is the vips command installed?)\n", arguments[0].c_str());
        std::exit(1);
    }
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return Run{wall, seconds(usage.ru_utime) + seconds(usage.ru_stime),
               static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// The child's side: the import itself, its pages removed afterwards.
int import(const fs::path& pdf, const fs::path& cache) {
    vesk::engine::imaging::requireImageLibrary();
    const vesk::engine::ProjectLimits limits;
    vesk::engine::WorkFolder work(cache);
    const vesk::engine::PageBuilder builder(work, limits);
    const std::atomic<bool> cancelled{false};
    for (const auto& page : builder.importPdf(pdf, 0, cancelled)) {
        vesk::engine::PageBuilder::discard(page);
    }
    return 0;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

Run medianOf(const std::vector<Run>& runs) {
    const auto of = [&runs](double Run::*field) {
        std::vector<double> values;
        for (const Run& run : runs) {
            values.push_back(run.*field);
        }
        return median(values);
    };
    return Run{of(&Run::wall), of(&Run::cpu), of(&Run::peakMB)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], kImportCommand) == 0) {
        return import(argv[2], argv[3]);
    }
    const int pages = argc > 1 ? std::atoi(argv[1]) : 25;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 2;
    if (pages < 1 || rounds < 1) {
        std::fprintf(stderr, "usage: %s [pages] [rounds]\n", argv[0]);
        return 2;
    }
    vesk::engine::imaging::requireImageLibrary();
    const fs::path folder =
        fs::temp_directory_path() / ("vesk-pdf-render-benchmark-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path pdf = vesk::test::writePhotoPdf(folder / "doc.pdf", pages);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const fs::path cache = folder / "cache";
    const fs::path png = folder / "all.png";
    double before[3] = {};
    getloadavg(before, 3);
    std::vector<Run> imports;
    std::vector<Run> vipsRuns;
    for (int round = 0; round < rounds; ++round) {
        imports.push_back(runChild({self, kImportCommand, pdf.string(), cache.string()}));
        vipsRuns.push_back(
            runChild({"vips", "copy", pdf.string() + "[n=-1,dpi=300]", png.string()}));
        fs::remove(png);
        std::printf(
            "round %d: import %.2f s, processor %.2f s, peak %.0f MB; "
            "vips %.2f s, processor %.2f s, peak %.0f MB\n",
            round + 1, imports.back().wall, imports.back().cpu, imports.back().peakMB,
            vipsRuns.back().wall, vipsRuns.back().cpu, vipsRuns.back().peakMB);
    }
    fs::remove_all(folder);
    double after[3] = {};
    getloadavg(after, 3);
    const Run import = medianOf(imports);
    const Run vips = medianOf(vipsRuns);
    std::printf("%d A4 pages at 300 dpi, %d rounds, load %.2f before, %.2f after\n", pages, rounds,
                before[0], after[0]);
    std::printf("  import:           %7.2f s wall, processor %7.2f s, peak %6.0f MB\n", import.wall,
                import.cpu, import.peakMB);
    std::printf("  vips copy to PNG: %7.2f s wall, processor %7.2f s, peak %6.0f MB\n", vips.wall,
                vips.cpu, vips.peakMB);
    // The processor time tells how much work each does where other load skews the clock.
    std::printf("  ratio:  processor %.2f, peak %.2f, wall %.2f\n", import.cpu / vips.cpu,
                import.peakMB / vips.peakMB, import.wall / vips.wall);
    return 0;
}
