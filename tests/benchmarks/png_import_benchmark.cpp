// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Imports a photo-like RGB PNG, interlaced and plain, through the engine's import path (the
// interlaced one is put in order, checked whole and given its thumbnail) and copies the
// interlaced one with the vips command line tool to its own format (`vips copy in.png out.v`).
// Each runs in a process of its own, in turn, and the medians of their wall and processor time
// and peak resident memory are set against the vips copy's. The interlaced import is meant to
// take at most 3× the copy's wall time; the exit status is 1 when it takes more. Never run by
// the tests; the numbers come from a release tree:
//   cmake --preset release -DVESK_BUILD_BENCHMARKS=ON
//   cmake --build --preset release --target png_import_benchmark
//   build/release/tests/bin/png_import_benchmark [side, default 8192] [rounds, default 3]
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>
#include <vips/vips.h>

#include "child_run.h"
#include "imaging/image_library.h"
#include "project/page_builder.h"
#include "project/project_limits.h"
#include "project/work_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kWriteCommand = "--write";
constexpr const char* kImportCommand = "--import";
constexpr double kMostTimesTheCopy = 3.0;

using vesk::test::ChildRun;
using vesk::test::medianOf;
using vesk::test::runChild;

// Gradients under noise, so decoding and compressing cost what a photo's do: red across,
// green down, blue flat.
int write(const fs::path& file, int side, bool interlaced) {
    if (VIPS_INIT("png_import_benchmark") != 0) {
        return 2;
    }
    VipsImage* base = vips_image_new();
    VipsImage** t = reinterpret_cast<VipsImage**>(vips_object_local_array(VIPS_OBJECT(base), 10));
    const double slope = 200.0 / side;
    const bool saved =
        vips_xyz(&t[0], side, side, nullptr) == 0 &&
        vips_gaussnoise(&t[1], side, side, "sigma", 12.0, "mean", 0.0, nullptr) == 0 &&
        vips_extract_band(t[0], &t[2], 0, nullptr) == 0 &&
        vips_extract_band(t[0], &t[3], 1, nullptr) == 0 &&
        vips_linear1(t[2], &t[4], slope, 20.0, nullptr) == 0 &&
        vips_linear1(t[3], &t[5], slope, 30.0, nullptr) == 0 &&
        vips_linear1(t[1], &t[6], 0.5, 128.0, nullptr) == 0 &&
        vips_add(t[4], t[1], &t[7], nullptr) == 0 && vips_add(t[5], t[1], &t[8], nullptr) == 0 &&
        [&] {
            VipsImage* bands[] = {t[7], t[8], t[6]};
            return vips_bandjoin(bands, &t[9], 3, nullptr) == 0;
        }() &&
        [&] {
            VipsImage* bytes = nullptr;
            const bool done = vips_cast_uchar(t[9], &bytes, nullptr) == 0 &&
                              vips_pngsave(bytes, file.c_str(), "interlace",
                                           interlaced ? TRUE : FALSE, nullptr) == 0;
            if (bytes != nullptr) {
                g_object_unref(bytes);
            }
            return done;
        }();
    if (!saved) {
        std::fprintf(stderr, "the PNG could not be written: %s\n", vips_error_buffer());
    }
    g_object_unref(base);
    return saved ? 0 : 2;
}

// The child's side: the import itself, its page removed afterwards.
int import(const fs::path& png, const fs::path& cache) {
    vesk::engine::imaging::requireImageLibrary();
    const vesk::engine::ProjectLimits limits;
    vesk::engine::WorkFolder work(cache);
    const vesk::engine::PageBuilder builder(work, limits);
    const std::atomic<bool> cancelled{false};
    vesk::engine::PageBuilder::discard(builder.importImage(png, cancelled));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], kWriteCommand) == 0) {
        return write(argv[2], std::atoi(argv[3]), std::strcmp(argv[4], "interlaced") == 0);
    }
    if (argc == 4 && std::strcmp(argv[1], kImportCommand) == 0) {
        return import(argv[2], argv[3]);
    }
    const int side = argc > 1 ? std::atoi(argv[1]) : 8192;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    if (side < 8 || rounds < 1) {
        std::fprintf(stderr, "usage: %s [side] [rounds]\n", argv[0]);
        return 2;
    }
    const fs::path folder =
        fs::temp_directory_path() / ("vesk-png-import-benchmark-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const fs::path interlaced = folder / "interlaced.png";
    const fs::path plain = folder / "plain.png";
    const fs::path copied = folder / "copied.v";
    const fs::path cache = folder / "cache";
    runChild({self, kWriteCommand, interlaced.string(), std::to_string(side), "interlaced"});
    runChild({self, kWriteCommand, plain.string(), std::to_string(side), "plain"});
    double before[3] = {};
    getloadavg(before, 3);
    std::vector<ChildRun> interlacedImports;
    std::vector<ChildRun> plainImports;
    std::vector<ChildRun> copies;
    for (int round = 0; round < rounds; ++round) {
        interlacedImports.push_back(
            runChild({self, kImportCommand, interlaced.string(), cache.string()}));
        plainImports.push_back(runChild({self, kImportCommand, plain.string(), cache.string()}));
        copies.push_back(runChild({"vips", "copy", interlaced.string(), copied.string()}));
        fs::remove(copied);
        std::printf("round %d: interlaced import %.2f s, plain import %.2f s, vips copy %.2f s\n",
                    round + 1, interlacedImports.back().wall, plainImports.back().wall,
                    copies.back().wall);
        std::fflush(stdout);
    }
    double after[3] = {};
    getloadavg(after, 3);
    const std::uintmax_t interlacedBytes = fs::file_size(interlaced);
    const std::uintmax_t plainBytes = fs::file_size(plain);
    fs::remove_all(folder);

    const ChildRun copy = medianOf(copies);
    std::printf("%d × %d RGB, 8 bits (interlaced %.1f MB, plain %.1f MB), %d rounds, "
                "load %.2f before, %.2f after\n",
                side, side, static_cast<double>(interlacedBytes) / 1e6,
                static_cast<double>(plainBytes) / 1e6, rounds, before[0], after[0]);
    std::printf("  %-34s %9s %11s %9s %12s\n", "", "wall (s)", "processor", "peak (MB)",
                "wall × copy");
    const auto row = [&copy](const char* name, const ChildRun& run) {
        std::printf("  %-34s %9.2f %11.2f %9.0f %12.2f\n", name, run.wall, run.cpu, run.peakMB,
                    run.wall / copy.wall);
    };
    const ChildRun interlacedImport = medianOf(interlacedImports);
    row("import of the interlaced PNG", interlacedImport);
    row("import of the plain PNG", medianOf(plainImports));
    row("vips copy of the interlaced PNG to .v", copy);
    const bool within = interlacedImport.wall <= kMostTimesTheCopy * copy.wall;
    std::printf(within ? "the interlaced import is within %.0f× the copy\n"
                       : "the interlaced import takes more than %.0f× the copy\n",
                kMostTimesTheCopy);
    return within ? 0 : 1;
}
