// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// What the layout preview costs at 1000 × 700 px with two 2048² soft-proof textures in overlay
// and a 10 × 10 array: a painter run (with nothing kept from the last, with new textures as a
// proof brings them, and with the textures' pyramids and the sheet kept), a paint that only
// shows the kept picture, and a drag move from the new state to the repainted canvas, also
// inside the zoom view at 1× and 4×; then arrays of 2,147,483,647 × 2,147,483,647 cells. Each
// also reports its share of a 16.7 ms frame ("frame"), and the summary at the end repeats those
// of the roads with a goal.
// Shown canvases stand on a 2× display (QT_SCALE_FACTOR, unless set otherwise); the painter runs
// paint at one device pixel per pixel.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QPainter>

#include "features/workspace/layout_preview_canvas.h"
#include "features/workspace/layout_preview_painter.h"
#include "features/workspace/workspace_zoom_view.h"

namespace {

using namespace vesk::workspace;
using vesk::records::LayoutSnapshot;

constexpr QSize kCanvas(1000, 700);
constexpr double kFrameSeconds = 0.0167;

// A texture as the engine's planes arrive: RGBA bytes with detail everywhere.
QImage texture(QColor from, QColor to) {
    QImage image(2048, 2048, QImage::Format_RGBA8888);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 2048, 2048);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::black, 3));
    for (int i = 0; i < 2048; i += 16) {
        painter.drawLine(i, 0, 2048 - i, 2048);
    }
    return image;
}

LayoutSnapshot::Values array(double xMM, qint64 count, double cellMM, double spacingMM) {
    return {.pageWidthMM = 335,
            .pageHeightMM = 500,
            .imageXMM = xMM,
            .imageYMM = 5,
            .imageWidthMM = cellMM,
            .imageHeightMM = cellMM * 1.4,
            .unitSystem = "metric",
            .layoutRepeatMode = "array",
            .layoutArrayColumns = count,
            .layoutArrayRows = count,
            .layoutArraySpacingMM = spacingMM};
}

LayoutPreviewState overlay(const LayoutSnapshot::Values& layout) {
    static const QImage color = texture(QColor(230, 60, 40), QColor(40, 90, 220));
    static const QImage white = texture(QColor(250, 250, 250), QColor(90, 90, 90));
    LayoutPreviewState state;
    state.layout = LayoutSnapshot(layout);
    state.colorImage = color;
    state.whiteImage = white;
    state.displayMode = LayoutPreviewDisplayMode::overlay;
    return state;
}

void perFrame(benchmark::State& state) {
    state.counters["frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameSeconds,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const LayoutPreviewPalette kPalette =
    LayoutPreviewPalette::fromBrightness(vesk::widgets::Brightness::light);

void paintRuns(benchmark::State& state, const LayoutSnapshot::Values& layout, bool coldCache) {
    const LayoutPreviewState preview = overlay(layout);
    LayoutPreviewCache textures;
    LayoutPreviewPainter(preview, kPalette, textures).paint(kCanvas, 1);
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop is the benchmark
        if (coldCache) {
            state.PauseTiming();
            textures = LayoutPreviewCache();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(
            LayoutPreviewPainter(preview, kPalette, textures).paint(kCanvas, 1));
    }
    perFrame(state);
}

void BM_PainterRun_NothingKept(benchmark::State& state) {
    paintRuns(state, array(5, 10, 30, 2), true);
}
BENCHMARK(BM_PainterRun_NothingKept)->Unit(benchmark::kMillisecond)->UseRealTime();

// A proof arrives: both textures are new images, the sheet is kept. With the argument 1 they are
// made ready as they arrive, as the canvas does, before the paint that shows them; with 0 that
// paint builds their pyramids itself.
void BM_PainterRun_NewTextures(benchmark::State& state) {
    const bool prepared = state.range(0) != 0;
    LayoutPreviewState preview = overlay(array(5, 10, 30, 2));
    LayoutPreviewCache textures;
    LayoutPreviewPainter(preview, kPalette, textures).paint(kCanvas, 1);
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop is the benchmark
        state.PauseTiming();
        preview.colorImage = preview.colorImage->copy();
        preview.whiteImage = preview.whiteImage->copy();
        if (prepared) {
            textures.prepare(*preview.colorImage).waitForFinished();
            textures.prepare(*preview.whiteImage).waitForFinished();
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            LayoutPreviewPainter(preview, kPalette, textures).paint(kCanvas, 1));
    }
    perFrame(state);
}
BENCHMARK(BM_PainterRun_NewTextures)
    ->ArgName("prepared")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PainterRun(benchmark::State& state) {
    paintRuns(state, array(5, 10, 30, 2), false);
}
BENCHMARK(BM_PainterRun)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PainterRun_HugeArray(benchmark::State& state) {
    paintRuns(state, array(5, 2147483647, 30, 2), false);
}
BENCHMARK(BM_PainterRun_HugeArray)->Unit(benchmark::kMillisecond)->UseRealTime();

// Cells of about a third of a pixel: the tiled pattern.
void BM_PainterRun_HugeArrayOfDots(benchmark::State& state) {
    paintRuns(state, array(0, 2147483647, 0.25, 0.25), false);
}
BENCHMARK(BM_PainterRun_HugeArrayOfDots)->Unit(benchmark::kMillisecond)->UseRealTime();

// Cells of three pixels, the smallest still drawn one by one.
void BM_PainterRun_HugeArrayOfSmallCells(benchmark::State& state) {
    paintRuns(state, array(0, 2147483647, 2.4, 0.4), false);
}
BENCHMARK(BM_PainterRun_HugeArrayOfSmallCells)->Unit(benchmark::kMillisecond)->UseRealTime();

struct ShownCanvas {
    ShownCanvas() {
        window.resize(kCanvas);
        canvas = new LayoutPreviewCanvas(&window);
        canvas->resize(kCanvas);
        canvas->setState(overlay(array(5, 10, 30, 2)));
        QObject::connect(canvas, &LayoutPreviewCanvas::painted, [this] { ++painterRuns; });
        window.show();
        QCoreApplication::processEvents();
        canvas->repaint();
    }
    QWidget window;
    LayoutPreviewCanvas* canvas;
    int painterRuns = 0;
};

void BM_CachedPaint(benchmark::State& state) {
    ShownCanvas shown;
    const int runs = shown.painterRuns;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop is the benchmark
        shown.canvas->repaint();
    }
    if (runs == 0 || shown.painterRuns != runs) {
        state.SkipWithError("the canvas did not paint as expected");
    }
    perFrame(state);
}
BENCHMARK(BM_CachedPaint)->Unit(benchmark::kMillisecond)->UseRealTime();

// The model moved the artwork: a new state reaches the canvas and the canvas repaints.
void BM_DragMove(benchmark::State& state) {
    ShownCanvas shown;
    const int runs = shown.painterRuns;
    double x = 5;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop is the benchmark
        x = x == 5 ? 6 : 5;
        shown.canvas->setState(overlay(array(x, 10, 30, 2)));
        shown.canvas->repaint();
    }
    if (shown.painterRuns - runs != static_cast<int>(state.iterations())) {
        state.SkipWithError("a drag move did not repaint the canvas");
    }
    perFrame(state);
}
BENCHMARK(BM_DragMove)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same drag move with the canvas inside the zoom view, zoomed in by the argument about the
// view's centre: the view shows as many pixels at every zoom.
void BM_ZoomedDragMove(benchmark::State& state) {
    const double zoom = static_cast<double>(state.range(0));
    WorkspaceZoomView view;
    view.resize(kCanvas);
    LayoutPreviewCanvas* canvas = view.canvas();
    canvas->setState(overlay(array(5, 10, 30, 2)));
    int painterRuns = 0;
    QObject::connect(canvas, &LayoutPreviewCanvas::painted, [&painterRuns] { ++painterRuns; });
    view.show();
    QCoreApplication::processEvents();
    view.setTransform({zoom, QPointF(kCanvas.width(), kCanvas.height()) * (1 - zoom) / 2});
    canvas->repaint();
    const int runs = painterRuns;
    double x = 5;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop is the benchmark
        x = x == 5 ? 6 : 5;
        canvas->setState(overlay(array(x, 10, 30, 2)));
        canvas->repaint();
    }
    if (painterRuns - runs != static_cast<int>(state.iterations()) ||
        canvas->size() != kCanvas * zoom) {
        state.SkipWithError("the zoomed canvas did not repaint as expected");
    }
    perFrame(state);
    state.counters["display"] = view.devicePixelRatio();
}
BENCHMARK(BM_ZoomedDragMove)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The console's report, keeping each run's share of a frame for the summary.
class FrameReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto frame = run.counters.find("frame");
            if (run.run_type == Run::RT_Iteration && !run.error_occurred &&
                frame != run.counters.end()) {
                frames[run.benchmark_name()] = frame->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printShare(const char* what, const std::string& name) const {
        const auto found = frames.find(name);
        if (found != frames.end()) {
            std::printf("%-52s %.2f frame  (%s)\n", what, found->second, name.c_str());
        }
    }

    std::map<std::string, double> frames;
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        qputenv("QT_SCALE_FACTOR", "2");
    }
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    FrameReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nShare of a 16.7 ms frame (goal: at most 0.25):\n");
    reporter.printShare("canvas paint with new textures (once per proof)",
                        "BM_PainterRun_NewTextures/prepared:1/real_time");
    reporter.printShare("canvas paint of a huge array of small cells",
                        "BM_PainterRun_HugeArrayOfSmallCells/real_time");
    reporter.printShare("drag move", "BM_DragMove/real_time");
    benchmark::Shutdown();
    return 0;
}
