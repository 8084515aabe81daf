// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Prints an A3 page at 720 × 1440 dpi from a generated 6000 × 4000 JPEG through the engine's
// print output into a print file, then has the vips command scale the same artwork to the same
// dots and separate it through the same CMYK profile. Prints both times, their ratio, how many
// cores each kept busy (CPU time over wall time) and a digest of the print file, so a change
// that must keep the output can be checked on a full page. Never run by the tests; the numbers
// come from a release tree:
//   cmake --preset release -DVESK_BUILD_BENCHMARKS=ON
//   cmake --build --preset release --target print_speed_benchmark
//   build/release/tests/bin/print_speed_benchmark
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "a3_page.h"
#include "file_printer.h"
#include "output/print_output.h"
#include "output/timing_log.h"
#include "peak_memory.h"

using namespace vesk::engine::output;
using Clock = std::chrono::steady_clock;

namespace {

using namespace vesk::test::a3;

// Smooth colour ramps and shapes under a photo's grain, so neighbouring pixels seldom repeat.
void makeArtwork(const QString& path) {
    QImage art(kArtworkWidth, kArtworkHeight, QImage::Format_RGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < kArtworkHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(art.scanLine(y));
        for (int x = 0; x < kArtworkWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int grain = static_cast<int>(seed >> 28) - 8;
            const auto ramp = [grain](int v) { return std::clamp(v + grain, 0, 255); };
            row[x] = qRgb(ramp(230 - 210 * x / kArtworkWidth), ramp(40 + 200 * y / kArtworkHeight),
                          ramp(60 + 150 * (x + y) / (kArtworkWidth + kArtworkHeight)));
        }
    }
    QPainter painter(&art);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv(i * 6, 190, 90 + i * 2, 160));
        painter.drawEllipse(QPoint(100 * i, 270 * i % kArtworkHeight), 350, 260);
    }
    painter.end();
    if (!art.save(path, "JPEG", 92)) {
        std::fprintf(stderr, "the artwork could not be written\n");
        std::exit(1);
    }
}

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
};

// Prints the page at the printer's standard quality.
Timed printPage(const QTemporaryDir& folder, const QString& artwork, const QString& output) {
    PageJob job;
    job.name = "A3";
    job.artwork = artwork.toStdString();
    job.placement = Placement{.pageWidthMM = kPageWidthMM,
                              .pageHeightMM = kPageHeightMM,
                              .xMM = 0,
                              .yMM = (kPageHeightMM - kImageHeightMM) / 2,
                              .widthMM = kPageWidthMM,
                              .heightMM = kImageHeightMM};
    vesk::test::standardQuality(job, kDpiX, kDpiY);
    vesk::test::FilePrinter printer(folder.path().toStdString());
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    const Clock::time_point start = Clock::now();
    if (const std::string failed = printer.print(job, output.toStdString()); !failed.empty()) {
        std::fprintf(stderr, "print: %s\n", failed.c_str());
        std::exit(1);
    }
    return Timed{std::chrono::duration<double>(Clock::now() - start).count(),
                 cpuSeconds(RUSAGE_SELF) - cpuBefore};
}

// Runs the vips command; its time and the CPU time it took.
Timed runVips(const std::vector<std::string>& arguments) {
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    const Clock::time_point start = Clock::now();
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>("vips"));
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execvp("vips", argv.data());
        _exit(127);
    }
    // A child's own rusage would count the memory it was forked with: its peak is read while it
    // runs instead, until it ends.
    const std::string pid = std::to_string(child);
    long kilobytes = 0;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        kilobytes = std::max(kilobytes, vesk::test::peakKilobytes(pid.c_str()));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "vips %s failed\n", arguments.front().c_str());
        std::exit(1);
    }
    return {std::chrono::duration<double>(Clock::now() - start).count(),
            cpuSeconds(RUSAGE_CHILDREN) - cpuBefore, kilobytes / 1024.0};
}

}  // namespace

int main() {
    QTemporaryDir folder;
    const QString artwork = folder.filePath("art.jpg");
    const QString output = folder.filePath("a3.prn");
    makeArtwork(artwork);

    vesk::test::resetPeak();
    const long startKilobytes = vesk::test::peakKilobytes();
    const Timed engine = printPage(folder, artwork, output);
    const long engineKilobytes = vesk::test::peakKilobytes();

    const int width = dotsOf(kPageWidthMM, kDpiX);
    const int height = dotsOf(kImageHeightMM, kDpiY);
    const std::string resized = folder.filePath("resized.v").toStdString();
    const Timed resize =
        runVips({"resize", artwork.toStdString(), resized,
                 std::to_string(static_cast<double>(width) / kArtworkWidth), "--vscale",
                 std::to_string(static_cast<double>(height) / kArtworkHeight)});
    const Timed separate = runVips(
        {"icc_transform", resized, folder.filePath("cmyk.v").toStdString(), VESK_BUILTIN_ICC,
         "--input-profile", "srgb", "--intent", "perceptual", "--black-point-compensation"});
    const Timed vips{resize.wall + separate.wall, resize.cpu + separate.cpu,
                     std::max(resize.peakMB, separate.peakMB)};

    std::printf(
        "page %d x %d dots (%.0f x %.0f mm at %d x %d dpi), artwork %d x %d px -> "
        "%d x %d dots, %u cores\n",
        dotsOf(kPageWidthMM, kDpiX), dotsOf(kPageHeightMM, kDpiY), kPageWidthMM, kPageHeightMM,
        kDpiX, kDpiY, kArtworkWidth, kArtworkHeight, width, height,
        std::thread::hardware_concurrency());
    std::printf("print file: %.1f MB, digest %016llx\n", QFileInfo(output).size() / 1e6,
                static_cast<unsigned long long>(digest(output)));
    std::printf(
        "engine print:            %6.2f s wall, %6.2f s CPU, CPU/wall %.2f, peak %.0f MB "
        "(%.0f MB when it started)\n",
        engine.wall, engine.cpu, engine.cpu / engine.wall, engineKilobytes / 1024.0,
        startKilobytes / 1024.0);
    std::printf("vips resize:             %6.2f s wall, %6.2f s CPU, CPU/wall %.2f, peak %.0f MB\n",
                resize.wall, resize.cpu, resize.cpu / resize.wall, resize.peakMB);
    std::printf("vips icc_transform:      %6.2f s wall, %6.2f s CPU, CPU/wall %.2f, peak %.0f MB\n",
                separate.wall, separate.cpu, separate.cpu / separate.wall, separate.peakMB);
    std::printf("engine stages:\n%s", TimingLog::instance().take().c_str());
    std::printf("ratio engine / vips resize:                 %.2f\n", engine.wall / resize.wall);
    std::printf("ratio engine / vips resize + icc_transform: %.2f\n", engine.wall / vips.wall);
    std::printf("ratio engine peak / the pair's larger peak: %.2f\n",
                engineKilobytes / 1024.0 / vips.peakMB);
    return 0;
}
