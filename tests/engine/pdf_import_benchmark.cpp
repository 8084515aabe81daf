// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// PDF import cost against the number of pages: it must grow in proportion (the document is
// opened once, not read again for every page). Built with the tree, run by hand:
//   tests/bin/pdf_import_benchmark [--benchmark_filter=...]
// The reported complexity should be O(N) with a small RMS.
#include <atomic>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "project/page_builder.h"
#include "project/work_folder.h"
#include "synthetic_files.h"

namespace {

namespace fs = std::filesystem;

void importPdf(benchmark::State& state) {
    const fs::path folder =
        fs::temp_directory_path() / ("vesk-pdf-benchmark-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const int pages = static_cast<int>(state.range(0));
    const fs::path pdf = vesk::test::writePdf(folder / "pages.pdf", pages);
    const vesk::engine::ProjectLimits limits;
    vesk::engine::WorkFolder work(folder / "cache");
    const vesk::engine::PageBuilder builder(work, limits);
    const std::atomic<bool> cancelled{false};
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop is the benchmark
        for (const auto& page : builder.importPdf(pdf, 0, cancelled)) {
            vesk::engine::PageBuilder::discard(page);
        }
    }
    state.SetComplexityN(pages);
    fs::remove_all(folder);
}

}  // namespace

BENCHMARK(importPdf)->RangeMultiplier(2)->Range(50, 800)->Complexity()->Unit(
    benchmark::kMillisecond);

BENCHMARK_MAIN();
