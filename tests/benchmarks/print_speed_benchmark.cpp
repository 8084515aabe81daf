// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Prints an A3 page at 720 × 1440 dpi from a generated 6000 × 4000 picture into a print file,
// then has the vips command scale the same artwork to the same dots and separate it through the
// same CMYK profile: the picture as a JPEG, and as an RGBA PNG with a transparent margin and
// translucent shapes, which the print scales and composites with its alpha. The ratio that
// counts is of whole processes, as the operator waits for them: the built engine library
// started, the artwork imported and the page printed at the printer's standard quality, all
// through the engine's C interface in one process (VESK_ENGINE_LIBRARY names another engine
// library), against `vips resize` then `vips icc_transform`, each a process, their times added
// and the larger peak taken. Beside it, the print step alone (the engine's print output in a
// process of its own, the job built by hand), with a digest of its print file, so a change that
// must keep the output can be checked on a full page. Rounds go A B A B …: the pair's peak alone
// varies by half between runs, so the medians of the times and of the peaks are set against
// each other, with each round's ratios beside them. Never run by the tests; the numbers come from
// a release tree:
//   cmake --preset release -DVESK_BUILD_BENCHMARKS=ON
//   cmake --build --preset release --target print_speed_benchmark
//   build/release/tests/bin/print_speed_benchmark [rounds, default 5] [jpeg|png, default both]
// The whole process alone, for a timer of processes to set against the vips pair:
//   build/release/tests/bin/print_speed_benchmark --whole ARTWORK OUTPUT.prn FOLDER
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include "a3_engine_page.h"
#include "a3_print.h"
#include "child_run.h"
#include "ffi_engine.h"
#include "output/print_output.h"
#include "peak_memory.h"
#include "timing/timing_log.h"

using namespace vesk::engine::output;
using Clock = std::chrono::steady_clock;

namespace {

using namespace vesk::test::a3;

// FNV-1a of a file, to tell whether two builds print the same bytes.
std::uint64_t digest(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::vector<char> chunk(1 << 20);
    std::uint64_t hash = 1469598103934665603ull;
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        for (std::streamsize i = 0; i < in.gcount(); ++i) {
            hash = (hash ^ static_cast<unsigned char>(chunk[static_cast<std::size_t>(i)])) *
                   1099511628211ull;
        }
    }
    return hash;
}

struct Timed {
    double wall = 0;
    double cpu = 0;
    double peakMB = 0;
    double anonMB = 0;
};

constexpr const char* kPrintCommand = "--print";

// The child's side: prints the page at the printer's standard quality and writes its wall and
// processor time, the peak it started with, and the engine's stages to the standard output.
int printOnly(const std::string& artwork, const std::string& output) {
    const long startKilobytes = vesk::test::peakKilobytes();
    const PageJob job = pageJob(artwork);
    const QTemporaryDir folder;
    vesk::test::FilePrinter printer(folder.path().toStdString());
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    const Clock::time_point start = Clock::now();
    if (const std::string failed = printer.print(job, output); !failed.empty()) {
        std::fprintf(stderr, "print: %s\n", failed.c_str());
        return 1;
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%.4f %.4f %ld\n%s", wall, cpuSeconds(RUSAGE_SELF) - cpuBefore, startKilobytes,
                TimingLog::instance().take().c_str());
    return 0;
}

constexpr const char* kWholeCommand = "--whole";

// The child's side of the whole road: the engine started, the artwork imported, laid across the
// A3 page's width in its middle and printed at the standard quality; the seconds of each.
int whole(int argc, char** argv, const std::string& artwork, const std::string& output,
          const std::string& folder) {
    QCoreApplication application(argc, argv);
    try {
        const Clock::time_point begin = Clock::now();
        vesk::test::FfiEngine engine(folder);
        engine.selectFilmPrinter("system:tcp-standard");
        const Clock::time_point started = Clock::now();
        if (const std::string why = engine.importFile(artwork); !why.empty()) {
            throw std::runtime_error("import: " + why);
        }
        const Clock::time_point imported = Clock::now();
        const std::string refused = layOutPage(engine);
        if (!refused.empty()) {
            throw std::runtime_error("settings: " + refused);
        }
        const Clock::time_point laidOut = Clock::now();
        engine.print(output);
        const auto seconds = [](Clock::duration d) {
            return std::chrono::duration<double>(d).count();
        };
        std::printf("%.4f %.4f %.4f\n", seconds(started - begin), seconds(imported - started),
                    seconds(Clock::now() - laidOut));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "whole: %s\n", error.what());
        return 1;
    }
    return 0;
}

// One print in a process of its own: the print's own times, and the process's peak.
Timed printPage(const std::string& self, const std::string& artwork, const std::string& output,
                double& startMB, std::string& stages) {
    const vesk::test::ChildRun run = vesk::test::runChild({self, kPrintCommand, artwork, output});
    Timed timed;
    long startKilobytes = 0;
    int read = 0;
    if (std::sscanf(run.output.c_str(), "%lf %lf %ld\n%n", &timed.wall, &timed.cpu, &startKilobytes,
                    &read) != 3) {
        std::fprintf(stderr, "the print said nothing of its time\n");
        std::exit(1);
    }
    timed.peakMB = run.peakMB;
    timed.anonMB = run.anonMB;
    startMB = startKilobytes / 1024.0;
    stages = run.output.substr(static_cast<std::size_t>(read));
    return timed;
}

Timed runVips(const std::vector<std::string>& arguments) {
    std::vector<std::string> command{"vips"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const vesk::test::ChildRun run = vesk::test::runChild(command);
    return {run.wall, run.cpu, run.peakMB, run.anonMB};
}

// The median of each measure over the rounds.
Timed medianOf(const std::vector<Timed>& runs) {
    const auto of = [&runs](double Timed::*field) {
        std::vector<double> values;
        for (const Timed& run : runs) {
            values.push_back(run.*field);
        }
        return vesk::test::median(values);
    };
    return Timed{of(&Timed::wall), of(&Timed::cpu), of(&Timed::peakMB), of(&Timed::anonMB)};
}

// The engine's print of `artwork` against the vips pair, in rounds; false when a round printed
// other bytes than the first.
bool compare(const std::string& self, const QTemporaryDir& folder, const QString& artwork,
             int rounds) {
    const QString output = folder.filePath("a3.prn");
    const int width = dotsOf(kPageWidthMM, kDpiX);
    const int height = dotsOf(kImageHeightMM, kDpiY);
    const std::string resized = folder.filePath("resized.v").toStdString();
    const std::string separated = folder.filePath("cmyk.v").toStdString();

    double loadBefore[3] = {};
    getloadavg(loadBefore, 3);
    std::vector<Timed> engines;
    std::vector<Timed> resizes;
    std::vector<Timed> separations;
    std::vector<Timed> pairs;
    std::vector<Timed> wholes;
    std::vector<double> timeRatios;
    std::vector<double> peakRatios;
    std::vector<double> stepRatios;
    std::vector<double> starts;
    std::vector<double> imports;
    std::vector<double> prints;
    std::uint64_t printed = 0;
    double startMB = 0;
    std::string stages;
    std::printf("artwork %s (%.1f MB)\n", QFileInfo(artwork).fileName().toUtf8().constData(),
                QFileInfo(artwork).size() / 1e6);
    for (int round = 1; round <= rounds; ++round) {
        engines.push_back(
            printPage(self, artwork.toStdString(), output.toStdString(), startMB, stages));
        const std::uint64_t hash = digest(output);
        if (round > 1 && hash != printed) {
            std::fprintf(stderr, "round %d printed other bytes than round 1\n", round);
            return false;
        }
        printed = hash;
        resizes.push_back(
            runVips({"resize", artwork.toStdString(), resized,
                     std::to_string(static_cast<double>(width) / kArtworkWidth), "--vscale",
                     std::to_string(static_cast<double>(height) / kArtworkHeight)}));
        separations.push_back(
            runVips({"icc_transform", resized, separated, VESK_BUILTIN_ICC, "--input-profile",
                     "srgb", "--intent", "perceptual", "--black-point-compensation"}));
        const std::string wholeFolder = folder.filePath("whole").toStdString();
        const vesk::test::ChildRun ran = vesk::test::runChild(
            {self, kWholeCommand, artwork.toStdString(), wholeFolder + ".prn", wholeFolder});
        double start = 0;
        double import = 0;
        double print = 0;
        if (std::sscanf(ran.output.c_str(), "%lf %lf %lf", &start, &import, &print) != 3) {
            std::fprintf(stderr, "the whole road said nothing of its time\n");
            return false;
        }
        starts.push_back(start);
        imports.push_back(import);
        prints.push_back(print);
        wholes.push_back({ran.wall, ran.cpu, ran.peakMB, ran.anonMB});
        std::filesystem::remove_all(wholeFolder);
        std::filesystem::remove(wholeFolder + ".prn");
        const Timed& engine = engines.back();
        const Timed& all = wholes.back();
        const Timed& resize = resizes.back();
        const Timed& separate = separations.back();
        pairs.push_back({resize.wall + separate.wall, resize.cpu + separate.cpu,
                         std::max(resize.peakMB, separate.peakMB),
                         std::max(resize.anonMB, separate.anonMB)});
        timeRatios.push_back(all.wall / pairs.back().wall);
        peakRatios.push_back(all.peakMB / pairs.back().peakMB);
        stepRatios.push_back(engine.wall / pairs.back().wall);
        std::printf(
            "round %d: whole engine %.2f s, peak %.0f MB (anon %.0f); print step %.2f s, peak "
            "%.0f MB; vips resize %.2f s, peak %.0f MB (anon %.0f); icc_transform %.2f s, peak "
            "%.0f MB (anon %.0f); whole ratios: time %.2f, peak %.2f\n",
            round, all.wall, all.peakMB, all.anonMB, engine.wall, engine.peakMB, resize.wall,
            resize.peakMB, resize.anonMB, separate.wall, separate.peakMB, separate.anonMB,
            timeRatios.back(), peakRatios.back());
    }
    double loadAfter[3] = {};
    getloadavg(loadAfter, 3);
    const Timed engine = medianOf(engines);
    const Timed resize = medianOf(resizes);
    const Timed separate = medianOf(separations);
    const Timed vips = medianOf(pairs);
    const Timed all = medianOf(wholes);
    const auto [fewest, most] = std::minmax_element(peakRatios.begin(), peakRatios.end());
    const auto [fastest, slowest] = std::minmax_element(timeRatios.begin(), timeRatios.end());

    std::printf(
        "page %d x %d dots (%.0f x %.0f mm at %d x %d dpi), artwork %d x %d px -> "
        "%d x %d dots, %u cores\n",
        dotsOf(kPageWidthMM, kDpiX), dotsOf(kPageHeightMM, kDpiY), kPageWidthMM, kPageHeightMM,
        kDpiX, kDpiY, kArtworkWidth, kArtworkHeight, width, height,
        std::thread::hardware_concurrency());
    std::printf(
        "%d rounds, each a process after the other (A B A B), load %.2f before, %.2f after\n",
        rounds, loadBefore[0], loadAfter[0]);
    std::printf("print file: %.1f MB, digest %016llx\n", QFileInfo(output).size() / 1e6,
                static_cast<unsigned long long>(printed));
    std::printf(
        "medians, peaks of the whole process (resident, and of it anonymous: what the machine "
        "cannot reclaim):\n");
    std::printf(
        "engine, whole process:   %6.2f s wall, %6.2f s CPU, CPU/wall %.2f, peak %.0f MB, "
        "anon %.0f MB\n",
        all.wall, all.cpu, all.cpu / all.wall, all.peakMB, all.anonMB);
    std::printf("  of it start, import, print: %.2f s, %.2f s, %.2f s\n",
                vesk::test::median(starts), vesk::test::median(imports),
                vesk::test::median(prints));
    std::printf(
        "engine print step alone: %6.2f s wall, %6.2f s CPU, CPU/wall %.2f, peak %.0f MB, "
        "anon %.0f MB (%.0f MB when it started)\n",
        engine.wall, engine.cpu, engine.cpu / engine.wall, engine.peakMB, engine.anonMB, startMB);
    std::printf(
        "vips resize:             %6.2f s wall, %6.2f s CPU, CPU/wall %.2f, peak %.0f MB, "
        "anon %.0f MB\n",
        resize.wall, resize.cpu, resize.cpu / resize.wall, resize.peakMB, resize.anonMB);
    std::printf(
        "vips icc_transform:      %6.2f s wall, %6.2f s CPU, CPU/wall %.2f, peak %.0f MB, "
        "anon %.0f MB\n",
        separate.wall, separate.cpu, separate.cpu / separate.wall, separate.peakMB,
        separate.anonMB);
    std::printf("the pair's larger peak:  %.0f MB, anon %.0f MB\n", vips.peakMB, vips.anonMB);
    std::printf("engine stages of the print step (last round):\n%s", stages.c_str());
    std::printf("ratio whole engine / vips resize + icc_transform: %.2f (rounds %.2f to %.2f)\n",
                all.wall / vips.wall, *fastest, *slowest);
    std::printf("ratio whole engine peak / the pair's larger peak: %.2f (rounds %.2f to %.2f)\n",
                all.peakMB / vips.peakMB, *fewest, *most);
    std::printf("ratio print step alone / vips resize + icc_transform: %.2f, peak %.2f\n",
                vesk::test::median(stepRatios), engine.peakMB / vips.peakMB);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], kPrintCommand) == 0) {
        return printOnly(argv[2], argv[3]);
    }
    if (argc == 5 && std::strcmp(argv[1], kWholeCommand) == 0) {
        return whole(argc, argv, argv[2], argv[3], argv[4]);
    }
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const std::string only = argc > 2 ? argv[2] : "";
    if (rounds < 1 || (only != "" && only != "jpeg" && only != "png")) {
        std::fprintf(stderr, "usage: %s [rounds] [jpeg|png]\n", argv[0]);
        return 2;
    }
    QTemporaryDir folder;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    for (const bool alpha : {false, true}) {
        if (only == (alpha ? "jpeg" : "png")) {
            continue;
        }
        const QString artwork = folder.filePath(alpha ? "art.png" : "art.jpg");
        // Made in a process of its own, so this one stays smaller than every process it measures.
        if (!vesk::test::runForked([&] { return makeArtwork(artwork, alpha); })) {
            return 1;
        }
        if (!compare(self, folder, artwork, rounds)) {
            return 1;
        }
    }
    return 0;
}
