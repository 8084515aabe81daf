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
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "child_run.h"
#include "imaging/image_library.h"
#include "project/page_builder.h"
#include "project/project_limits.h"
#include "project/work_folder.h"
#include "synthetic_pdf.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kImportCommand = "--import";

using vesk::test::ChildRun;
using vesk::test::medianOf;
using vesk::test::runChild;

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
    std::vector<ChildRun> imports;
    std::vector<ChildRun> vipsRuns;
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
    const ChildRun import = medianOf(imports);
    const ChildRun vips = medianOf(vipsRuns);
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
