// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Prints one cell turned a quarter and turned by other angles, each in a process of its own,
// through the engine's page renderer and print stream into a print file, and compares the times
// and peak memories with the quarter turn's. Never run by the tests; the numbers come from a
// release tree:
//   cmake --preset release -DVESK_BUILD_BENCHMARKS=ON
//   cmake --build --preset release --target turned_cell_benchmark
//   build/release/tests/bin/turned_cell_benchmark [cell mm, default 100]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include "output/delivery/output_sink.h"
#include "output/render/page_renderer.h"
#include "output/render/page_stream.h"
#include "output/render/worker_pool.h"
#include "output/stream/prn_writer.h"
#include "peak_memory.h"

using namespace vesk::engine::output;
using Clock = std::chrono::steady_clock;

namespace {

// Artwork of 300 ppi at the cell's size, so the cell is upscaled as a typical print is.
constexpr double kArtworkPpi = 300;

void makeArtwork(const std::string& path, double cellMM) {
    const int side = static_cast<int>(cellMM / 25.4 * kArtworkPpi);
    QImage art(side, side, QImage::Format_RGB32);
    QPainter painter(&art);
    QLinearGradient gradient(0, 0, side, side);
    gradient.setColorAt(0, QColor(230, 40, 60));
    gradient.setColorAt(1, QColor(20, 90, 200));
    painter.fillRect(art.rect(), gradient);
    for (int i = 0; i < 30; ++i) {
        painter.setBrush(QColor::fromHsv(i * 12, 200, 140 + i * 3));
        painter.drawEllipse(QPoint(side * i / 30, side * (i * 7 % 30) / 30), side / 8, side / 10);
    }
    painter.end();
    if (!art.save(QString::fromStdString(path), "PNG")) {
        std::fprintf(stderr, "the artwork could not be written\n");
        std::exit(1);
    }
}

// One print of the cell at `angle` on a page with room for it turned any way; prints
// "<seconds> <peak kB> <anonymous peak kB>".
int printOnce(const std::string& artwork, const std::string& icc, const std::string& folder,
              double cellMM, int angle) {
    PageJob job;
    job.name = "turned";
    job.printer = "benchmark";
    job.artwork = artwork;
    const double pageMM = cellMM * 1.5;
    job.placement = Placement{.pageWidthMM = pageMM,
                              .pageHeightMM = pageMM,
                              .xMM = cellMM * 0.25,
                              .yMM = cellMM * 0.25,
                              .widthMM = cellMM,
                              .heightMM = cellMM,
                              .rotationDegrees = angle};
    job.raster.dpiX = 720;
    job.raster.dpiY = 1440;
    job.raster.levels = 3;
    job.raster.channels = {"C", "M", "Y", "K", "W1", "W2"};
    job.raster.mapping = {"C", "M", "Y", "K", "W", "W"};
    job.color.iccProfile = icc;
    job.white.chokeMM = 0.3;
    job.plates = {vesk::engine::prn::Plate::white, vesk::engine::prn::Plate::color};
    const auto start = Clock::now();
    vesk::test::AnonPeak anon;
    WorkerPool pool(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    PageRenderer renderer(job, pool);
    std::unique_ptr<OutputSink> sink = openFile(folder + "/turned.prn");
    vesk::engine::prn::Writer writer(*sink);
    const StreamControl control{[] { return false; }, [](double) {}, 0};
    writePageStream(job, renderer, pool, writer, folder, control);
    sink->finish();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%.3f %ld %ld\n", seconds, vesk::test::peakKilobytes(), anon.stop());
    return 0;
}

struct Measured {
    double seconds = 0;
    long kilobytes = 0;
    long anonKilobytes = 0;
};

Measured measure(const char* self, const std::string& artwork, double cellMM, int angle) {
    int pipe[2];
    if (::pipe(pipe) != 0) {
        std::exit(1);
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipe[1], STDOUT_FILENO);
        const std::string cell = std::to_string(cellMM);
        const std::string turn = std::to_string(angle);
        execl(self, self, "--child", artwork.c_str(), cell.c_str(), turn.c_str(), nullptr);
        _exit(127);
    }
    close(pipe[1]);
    char text[128] = {};
    const ssize_t n = read(pipe[0], text, sizeof text - 1);
    close(pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    Measured m;
    if (n <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text, "%lf %ld %ld", &m.seconds, &m.kilobytes, &m.anonKilobytes) != 3) {
        std::fprintf(stderr, "the print at %d° failed\n", angle);
        std::exit(1);
    }
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--child") {
        QTemporaryDir folder;
        return printOnce(argv[2], VESK_BUILTIN_ICC, folder.path().toStdString(), std::atof(argv[3]),
                         std::atoi(argv[4]));
    }
    const double cellMM = argc > 1 ? std::atof(argv[1]) : 100;
    QTemporaryDir folder;
    const std::string artwork = folder.filePath("art.png").toStdString();
    makeArtwork(artwork, cellMM);
    std::printf("%.0f mm cell at 720 x 1440 dpi\n", cellMM);
    const Measured quarter = measure(argv[0], artwork, cellMM, 90);
    std::printf("  90°: %7.2f s %8.1f MB (anon %.1f MB)\n", quarter.seconds,
                quarter.kilobytes / 1024.0, quarter.anonKilobytes / 1024.0);
    for (const int angle : {45, 30}) {
        const Measured m = measure(argv[0], artwork, cellMM, angle);
        std::printf("  %d°: %7.2f s %8.1f MB (anon %.1f MB)   time x%.2f, memory x%.2f of 90°\n",
                    angle, m.seconds, m.kilobytes / 1024.0, m.anonKilobytes / 1024.0,
                    m.seconds / quarter.seconds,
                    static_cast<double>(m.kilobytes) / quarter.kilobytes);
    }
    return 0;
}
