// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Prints one cell turned a quarter and turned by other angles, each in a process of its own,
// through the engine's page renderer and print stream into a print file, the angles in turns
// for several rounds, and compares the medians of wall time, processor time and peak memory
// with the quarter turn's. Never run by the tests; the numbers come from a release tree:
//   cmake --preset release -DVESK_BUILD_BENCHMARKS=ON
//   cmake --build --preset release --target turned_cell_benchmark
//   build/release/tests/bin/turned_cell_benchmark [cell mm, default 100] [rounds, default 5]
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTemporaryDir>

#include "child_run.h"
#include "output/delivery/file_sink.h"
#include "output/render/page_renderer.h"
#include "output/render/page_stream.h"
#include "output/render/worker_pool.h"
#include "output/stream/prn_writer.h"

using namespace vesk::engine::output;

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

// One print of the cell at `angle` on a page with room for it turned any way.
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
    WorkerPool pool(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    PageRenderer renderer(job, pool);
    std::unique_ptr<OutputSink> sink = openFile(folder + "/turned.prn");
    vesk::engine::prn::Writer writer(*sink);
    const StreamControl control{[] { return false; }, [](double) {}, 0};
    writePageStream(job, renderer, pool, writer, folder, control);
    sink->finish();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--child") {
        QTemporaryDir folder;
        return printOnce(argv[2], VESK_BUILTIN_ICC, folder.path().toStdString(), std::atof(argv[3]),
                         std::atoi(argv[4]));
    }
    const double cellMM = argc > 1 ? std::atof(argv[1]) : 100;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    QTemporaryDir folder;
    const std::string artwork = folder.filePath("art.png").toStdString();
    makeArtwork(artwork, cellMM);
    // The angles in turns, round after round, so a change of the machine's load falls on each.
    constexpr std::array kAngles{90, 45, 30};
    std::array<std::vector<vesk::test::ChildRun>, kAngles.size()> runs;
    const auto load = [] {
        double average[3] = {};
        getloadavg(average, 3);
        return average[0];
    };
    const double loadBefore = load();
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < kAngles.size(); ++i) {
            runs[i].push_back(vesk::test::runChild(
                {argv[0], "--child", artwork, std::to_string(cellMM), std::to_string(kAngles[i])}));
        }
    }
    std::printf(
        "%.0f mm cell at 720 x 1440 dpi, %d rounds in turns, load %.2f before, %.2f after\n",
        cellMM, rounds, loadBefore, load());
    std::printf("medians of the whole process:\n");
    const vesk::test::ChildRun quarter = vesk::test::medianOf(runs[0]);
    for (std::size_t i = 0; i < kAngles.size(); ++i) {
        const vesk::test::ChildRun m = vesk::test::medianOf(runs[i]);
        std::printf("  %2d°: %6.2f s wall, %6.2f s CPU, peak %6.1f MB", kAngles[i], m.wall, m.cpu,
                    m.peakMB);
        if (i > 0) {
            std::printf("   of 90°: time x%.2f, CPU x%.2f, memory x%.2f", m.wall / quarter.wall,
                        m.cpu / quarter.cpu, m.peakMB / quarter.peakMB);
        }
        std::printf("\n");
    }
    return 0;
}
