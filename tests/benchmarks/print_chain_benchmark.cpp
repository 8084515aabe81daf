// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Prints the A3 page of print_speed_benchmark (the 6000 × 4000 picture across the page's width
// at 720 × 1440 dpi, the printer's standard quality) through the engine's print output into a
// print file, and has the system's print filters print the same picture to the same page into a
// file, chained as the print scheduler chains them: CUPS's imagetoraster, then Gutenprint's
// rastertogutenprint, with the PPD the driver makes for an A3+ photo inkjet of its 1440-dpi class
// at 1440 × 720 dpi (the same dots to the square inch as ours), fitted to the page's width with
// the driver's Floyd-Steinberg hybrid, the nearest to our error diffusion. Each side runs as
// processes of its own, in rounds (A B A B …), and the medians of the whole processes' wall time,
// CPU time and peak are set against each other. The filters are only a yardstick: without them
// the benchmark says so and ends with 2. Never run by the tests; the numbers come from a release
// tree:
//   cmake --preset release -DVESK_BUILD_BENCHMARKS=ON
//   cmake --build --preset release --target print_chain_benchmark
//   build/release/tests/bin/print_chain_benchmark [rounds, default 3] [jpeg|png, default jpeg]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QFileInfo>
#include <QTemporaryDir>

#include "a3_print.h"
#include "child_run.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vesk::test::ChildRun;

namespace {

constexpr const char* kPrintCommand = "--print";
const fs::path kCupsServerBin = "/usr/lib/cups";
constexpr const char* kModel = "escp2-r2880";
// The job's options, given to both filters as the scheduler would.
constexpr const char* kOptions =
    "PageSize=A3 StpQuality=Photo StpDitherAlgorithm=Floyd orientation-requested=3 fit-to-page";
// $1 imagetoraster, $2 rastertogutenprint, $3 options, $4 artwork, $5 print file, $6 the filters'
// log, which they fill with progress; on failure its errors are shown.
constexpr const char* kChain =
    R"(: >"$6"; "$1" 1 vesk A3 1 "$3" "$4" 2>>"$6" | "$2" 1 vesk A3 1 "$3" 2>>"$6" >"$5" )"
    R"(|| { grep '^ERROR' "$6" >&2; exit 1; })";

// The child's side: the page printed into `output`, and the print's own wall time written out.
int printOnly(const std::string& artwork, const std::string& output) {
    const QTemporaryDir folder;
    vesk::test::FilePrinter printer(folder.path().toStdString());
    const Clock::time_point start = Clock::now();
    if (const std::string failed = printer.print(vesk::test::a3::pageJob(artwork), output);
        !failed.empty()) {
        std::fprintf(stderr, "print: %s\n", failed.c_str());
        return 1;
    }
    std::printf("%.4f\n", std::chrono::duration<double>(Clock::now() - start).count());
    return 0;
}

// The driver's program in `folder`, whose name carries the driver's version after `prefix`, or ""
// when there is none.
fs::path versioned(const fs::path& folder, const std::string& prefix) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.path().filename().string().starts_with(prefix)) {
            return entry.path();
        }
    }
    return {};
}

double megabytes(const QString& path) {
    return QFileInfo(path).size() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], kPrintCommand) == 0) {
        return printOnly(argv[2], argv[3]);
    }
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    const std::string kind = argc > 2 ? argv[2] : "jpeg";
    if (rounds < 1 || (kind != "jpeg" && kind != "png")) {
        std::fprintf(stderr, "usage: %s [rounds] [jpeg|png]\n", argv[0]);
        return 2;
    }
    const fs::path toRaster = kCupsServerBin / "filter" / "imagetoraster";
    const fs::path toPrinter = versioned(kCupsServerBin / "filter", "rastertogutenprint.");
    const fs::path driver = versioned(kCupsServerBin / "driver", "gutenprint.");
    if (!fs::exists(toRaster) || toPrinter.empty() || driver.empty()) {
        std::fprintf(stderr,
                     "the print filters to compare with are not installed: imagetoraster comes "
                     "with cups-filters, rastertogutenprint and its PPDs with "
                     "printer-driver-gutenprint (apt-get install cups-filters "
                     "printer-driver-gutenprint)\n");
        return 2;
    }

    QTemporaryDir folder;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const QString artwork = folder.filePath(kind == "png" ? "art.png" : "art.jpg");
    // Made in a process of its own, so this one stays smaller than every process it measures.
    if (!vesk::test::runForked(
            [&] { return vesk::test::a3::makeArtwork(artwork, kind == "png"); })) {
        return 1;
    }
    const std::string ppd = folder.filePath("printer.ppd").toStdString();
    const std::string uri = driver.filename().string() + "://" + kModel + "/expert";
    const ChildRun made = vesk::test::runChild({driver.string(), "cat", uri});
    if (!(std::ofstream(ppd, std::ios::binary) << made.output)) {
        std::fprintf(stderr, "the PPD could not be written\n");
        return 1;
    }
    setenv("PPD", ppd.c_str(), 1);

    const std::string ours = folder.filePath("a3.prn").toStdString();
    const std::string theirs = folder.filePath("a3-filters.prn").toStdString();
    const std::string log = folder.filePath("filters.log").toStdString();
    double loadBefore[3] = {};
    getloadavg(loadBefore, 3);
    std::vector<ChildRun> engines;
    std::vector<double> printTimes;
    std::vector<ChildRun> chains;
    std::vector<double> ratios;
    for (int round = 1; round <= rounds; ++round) {
        engines.push_back(vesk::test::runChild({self, kPrintCommand, artwork.toStdString(), ours}));
        printTimes.push_back(std::atof(engines.back().output.c_str()));
        chains.push_back(vesk::test::runChild({"bash", "-o", "pipefail", "-c", kChain, "bash",
                                               toRaster.string(), toPrinter.string(), kOptions,
                                               artwork.toStdString(), theirs, log}));
        ratios.push_back(engines.back().wall / chains.back().wall);
        std::printf("round %d: engine %.2f s (its print %.2f s), filters %.2f s; ratio %.3f\n",
                    round, engines.back().wall, printTimes.back(), chains.back().wall,
                    ratios.back());
        std::fflush(stdout);
    }
    double loadAfter[3] = {};
    getloadavg(loadAfter, 3);
    const ChildRun engine = vesk::test::medianOf(engines);
    const ChildRun chain = vesk::test::medianOf(chains);
    const double printTime = vesk::test::median(printTimes);
    const auto [fastest, slowest] = std::minmax_element(ratios.begin(), ratios.end());

    std::printf("artwork %s %d x %d px (%.1f MB) across %.0f x %.0f mm of an A3 page\n",
                QFileInfo(artwork).fileName().toUtf8().constData(), vesk::test::a3::kArtworkWidth,
                vesk::test::a3::kArtworkHeight, megabytes(artwork), vesk::test::a3::kImageWidthMM,
                vesk::test::a3::kImageHeightMM);
    std::printf("engine: %d x %d dpi, print file %.1f MB\n", vesk::test::a3::kDpiX,
                vesk::test::a3::kDpiY, megabytes(QString::fromStdString(ours)));
    std::printf("filters: %s | %s, %s at 1440 x 720 dpi, print file %.1f MB\n",
                toRaster.filename().c_str(), toPrinter.filename().c_str(), kModel,
                megabytes(QString::fromStdString(theirs)));
    std::printf(
        "%d rounds, each a process after the other (A B A B), load %.2f before, %.2f after\n",
        rounds, loadBefore[0], loadAfter[0]);
    std::printf("medians of the whole processes:\n");
    std::printf("engine:  %7.2f s wall (its print %.2f s), %7.2f s CPU, peak %.0f MB\n",
                engine.wall, printTime, engine.cpu, engine.peakMB);
    std::printf("filters: %7.2f s wall, %7.2f s CPU, the larger peak %.0f MB\n", chain.wall,
                chain.cpu, chain.peakMB);
    std::printf("ratio engine / filters, wall: %.3f (rounds %.3f to %.3f), CPU: %.3f\n",
                engine.wall / chain.wall, *fastest, *slowest, engine.cpu / chain.cpu);
    return 0;
}
