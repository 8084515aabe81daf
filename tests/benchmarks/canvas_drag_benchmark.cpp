// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// A drag of the artwork on the layout preview as the window shows it: the canvas inside the
// zoom view, a new state on every move and the window's next frame, which paints what the canvas
// marked into the window's backing store. One
// 200 × 280 mm artwork on a 335 × 500 mm sheet with soft-proof planes of 2048 pixels, moved to
// and fro by 40 mm in steps of half a millimetre, in colour mode at 1× and 4× zoom and in overlay
// mode at 4×, each at device pixel ratio 1 and 2 (the ratio is the display's, QT_SCALE_FACTOR, so
// each runs in a process of its own). At 4× the cell is larger than the view; at ratio 2 it is
// also larger than its planes. Prints the median, mean and longest time of a frame and the
// median and longest processor time per case (on a busy machine the wall times wait for a
// processor; the processor times do not) against the goal of a quarter of a 16.7 ms frame for the
// median, and fails (exit status 1) when any frame takes longer than a whole 16.7 ms frame: one
// such frame is a dropped frame the operator sees as a jump.
// Never run by the tests; the numbers come from a release tree:
//   cmake --preset release -DVESK_BUILD_BENCHMARKS=ON
//   cmake --build --preset release --target canvas_drag_benchmark
//   build/release/tests/bin/canvas_drag_benchmark [frames per case, default 320]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>

#include "child_run.h"
#include "features/workspace/layout_preview_canvas.h"
#include "features/workspace/workspace_zoom_view.h"

namespace {

using namespace vesk::workspace;
using vesk::records::LayoutSnapshot;

constexpr QSize kView(1200, 800);
constexpr double kFrameMs = 16.7;
constexpr double kGoalMs = kFrameMs / 4;
constexpr double kStepMM = 0.5;
constexpr int kSteps = 80;

struct Case {
    const char* name;
    double zoom;
    LayoutPreviewDisplayMode mode;
};
const Case kCases[] = {
    {"colour 1x", 1, LayoutPreviewDisplayMode::color},
    {"colour 4x", 4, LayoutPreviewDisplayMode::color},
    {"overlay 4x", 4, LayoutPreviewDisplayMode::overlay},
};

// A plane as the soft proof brings it: RGBA bytes with detail everywhere.
QImage plane(QSize size, QColor from, QColor to) {
    QImage image(size, QImage::Format_RGBA8888);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::black, 3));
    for (int i = 0; i < size.width(); i += 16) {
        painter.drawLine(i, 0, size.width() - i, size.height());
    }
    return image;
}

LayoutPreviewState stateAt(double xMM, LayoutPreviewDisplayMode mode) {
    static const QImage color = plane(QSize(1463, 2048), QColor(230, 60, 40), QColor(40, 90, 220));
    static const QImage white = plane(QSize(1463, 2048), QColor(250, 250, 250), QColor(90, 90, 90));
    LayoutPreviewState state;
    state.layout = LayoutSnapshot(LayoutSnapshot::Values{.pageWidthMM = 335,
                                                         .pageHeightMM = 500,
                                                         .imageXMM = xMM,
                                                         .imageYMM = 60,
                                                         .imageWidthMM = 200,
                                                         .imageHeightMM = 280,
                                                         .unitSystem = "metric",
                                                         .layoutRepeatMode = "single"});
    state.colorImage = color;
    state.whiteImage = white;
    state.displayMode = mode;
    return state;
}

double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Runs every case at the display's ratio; prints "<case index> <median> <mean> <longest> <cpu>
// <longest cpu>" lines, in milliseconds.
int measure(int frames) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "canvas_drag_benchmark";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    for (std::size_t index = 0; index < std::size(kCases); ++index) {
        const Case& c = kCases[index];
        WorkspaceZoomView view;
        view.resize(kView);
        LayoutPreviewCanvas* canvas = view.canvas();
        canvas->setState(stateAt(20, c.mode));
        int painterRuns = 0;
        QObject::connect(canvas, &LayoutPreviewCanvas::painted, [&painterRuns] { ++painterRuns; });
        view.show();
        QCoreApplication::processEvents();
        // Zoomed about the view's centre.
        view.setTransform({c.zoom, QPointF(kView.width(), kView.height()) * (1 - c.zoom) / 2});
        canvas->repaint();
        int step = 0;
        const auto frame = [&] {
            const int at = step++ % (2 * kSteps);
            canvas->setState(stateAt(20 + kStepMM * (at < kSteps ? at : 2 * kSteps - at), c.mode));
            // The window's next frame: what the canvas marked for painting is painted and shown.
            QCoreApplication::sendPostedEvents(&view, QEvent::UpdateRequest);
        };
        for (int i = 0; i < 10; ++i) {
            frame();
        }
        const int runsBefore = painterRuns;
        std::vector<double> wall;
        std::vector<double> cpu;
        for (int i = 0; i < frames; ++i) {
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = processSeconds();
            frame();
            cpu.push_back((processSeconds() - cpuStart) * 1e3);
            wall.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        if (painterRuns - runsBefore != frames || view.devicePixelRatio() <= 0) {
            std::fprintf(stderr, "%s: the canvas did not repaint on every move\n", c.name);
            return 1;
        }
        std::printf("%zu %.3f %.3f %.3f %.3f %.3f\n", index, vesk::test::median(wall),
                    std::accumulate(wall.begin(), wall.end(), 0.0) / frames,
                    *std::max_element(wall.begin(), wall.end()), vesk::test::median(cpu),
                    *std::max_element(cpu.begin(), cpu.end()));
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--measure") {
        return measure(std::atoi(argv[2]));
    }
    const int frames = argc > 1 ? std::max(1, std::atoi(argv[1])) : 320;
    double loadBefore[3] = {};
    getloadavg(loadBefore, 3);
    std::printf("%-12s %5s %10s %8s %8s %8s %11s %7s %8s\n", "case", "ratio", "median ms", "mean",
                "longest", "cpu", "longest cpu", "goal", "frames");
    bool dropped = false;
    for (const char* ratio : {"1", "2"}) {
        setenv("QT_SCALE_FACTOR", ratio, 1);
        std::istringstream lines(
            vesk::test::runChild({argv[0], "--measure", std::to_string(frames)}).output);
        std::size_t index = 0;
        double ms = 0;
        double mean = 0;
        double longest = 0;
        double cpuMs = 0;
        double longestCpu = 0;
        while (lines >> index >> ms >> mean >> longest >> cpuMs >> longestCpu &&
               index < std::size(kCases)) {
            const bool late = longest > kFrameMs;
            dropped = dropped || late;
            std::printf("%-12s %5s %10.2f %8.2f %8.2f %8.2f %11.2f %7s %8s\n", kCases[index].name,
                        ratio, ms, mean, longest, cpuMs, longestCpu,
                        ms <= kGoalMs ? "met" : "missed", late ? "dropped" : "kept");
        }
    }
    double loadAfter[3] = {};
    getloadavg(loadAfter, 3);
    std::printf(
        "%dx%d px view, %d frames a case, goal %.1f ms (median), every frame within %.1f ms, "
        "load %.2f before, %.2f after\n",
        kView.width(), kView.height(), frames, kGoalMs, kFrameMs, loadBefore[0], loadAfter[0]);
    if (dropped) {
        std::printf("FAILED: a frame took longer than %.1f ms\n", kFrameMs);
        return 1;
    }
    return 0;
}
