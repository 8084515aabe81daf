// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Renders an A3 page at 720 × 1440 dpi with a 6000 × 4000 artwork through the built engine and
// writes it to a print file, then has vips scale the same artwork to the same dots. Prints both
// times, their ratio and the peak memory of each. Built with the tests, never run by them: the
// numbers come from a release build, by hand:
//   cmake -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_BUILD_TESTS=ON
//   cmake --build build/bench --target print_benchmark && build/bench/tests/bin/print_benchmark
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <thread>

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include "../benchmarks/a3_engine_page.h"
#include "../benchmarks/a3_page.h"
#include "../benchmarks/ffi_engine.h"
#include "../benchmarks/peak_memory.h"

using namespace vesk;
using Clock = std::chrono::steady_clock;

namespace {

using namespace vesk::test::a3;

// Rounds to the nearest dot, with 25.4 mm to the inch: 297 mm at 720 dpi is 8418.9, so 8419 dots.
// The size asked of vips and the page size in the report both come from here.
int dots(double mm, int dpi) {
    return static_cast<int>(std::lround(mm * dpi / 25.4));
}

// Takes ownership of a string handed out by the engine: copies it, then gives the original back
// through freeString, so `raw` must not be used afterwards. A null becomes an empty string, which
// the save below reads as success.
std::string text(ffi::RipFfi& engine, char* raw) {
    std::string value = raw == nullptr ? std::string() : std::string(raw);
    engine.freeString(raw);
    return value;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// A smooth gradient under overlapping ellipses, stored as a JPEG of quality 92 that both sides
// read. Nothing in main catches the exception, so a failed write ends the program.
void makeArtwork(const QString& path) {
    QImage art(kArtworkWidth, kArtworkHeight, QImage::Format_RGB32);
    QPainter painter(&art);
    QLinearGradient gradient(0, 0, kArtworkWidth, kArtworkHeight);
    gradient.setColorAt(0, QColor(230, 40, 60));
    gradient.setColorAt(0.5, QColor(250, 220, 30));
    gradient.setColorAt(1, QColor(20, 90, 200));
    painter.fillRect(art.rect(), gradient);
    // The factors keep the colours in range over 40 steps: the hue ends at 39 * 9 = 351, below
    // 360, and the value at 120 + 39 * 3 = 237, below 255.
    for (int i = 0; i < 40; ++i) {
        painter.setBrush(QColor::fromHsv(i * 9, 200, 120 + i * 3));
        painter.drawEllipse(QPoint(150 * i, 100 * i % kArtworkHeight), 400, 300);
    }
    painter.end();
    if (!art.save(path, "JPEG", 92)) {
        throw std::runtime_error("the artwork could not be written");
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QTemporaryDir folder;
    const QString artwork = folder.filePath("art.jpg");
    const QString output = folder.filePath("a3.prn");
    makeArtwork(artwork);

    // Held in an optional so that the engine can be destroyed before vips starts. `engine` and
    // `controller` are obtained from it and must not be used after the reset.
    std::optional<vesk::test::FfiEngine> road(std::in_place, folder.path().toStdString());
    if (const std::string why = road->importFile(artwork.toStdString()); !why.empty()) {
        std::cerr << "import: " << why << "\n";
        return 1;
    }
    // A network printer with the system ink and its standard quality (720 × 1440 dpi).
    road->selectFilmPrinter("system:tcp-standard");
    ffi::RipFfi& engine = road->table();
    RipController* controller = road->controller();
    const std::string refused = test::a3::layOutPage(*road);
    if (!refused.empty()) {
        std::cerr << "settings: " << refused << "\n";
        return 1;
    }
    // Discards what was logged up to here, so that the log printed after the save does not include
    // it.
    if (char* old = engine.takePrintTimingLog()) {
        engine.freeString(old);
    }
    // Importing and laying out may have peaked higher than the save does. The peak is reset first,
    // then read as the baseline.
    vesk::test::resetPeak();
    const long before = vesk::test::peakKilobytes();
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    QByteArray outputPath = output.toUtf8();
    const Clock::time_point start = Clock::now();
    vesk::test::AnonPeak engineAnon;
    // An empty answer means only that the save was accepted. The work goes on after the call
    // returns, which is why the loop below polls until the controller is idle.
    if (const std::string why =
            text(engine, engine.controllerSavePrn(controller, outputPath.data()));
        !why.empty()) {
        std::cerr << "save: " << why << "\n";
        return 1;
    }
    // The pause keeps the polling from adding much CPU time to the figures; it can lengthen the
    // measured time by about 5 ms.
    while (engine.controllerIsBusy(controller)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Both times are taken before the status and the log are fetched, so that reading and printing
    // them is not counted.
    const double engineSeconds = seconds(Clock::now() - start);
    const double engineCpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    const std::string status = text(engine, engine.controllerGetStatus(controller));
    std::cout << "engine status: " << status << "\n" << text(engine, engine.takePrintTimingLog());
    const long engineKilobytes = vesk::test::peakKilobytes();
    const long engineAnonKilobytes = engineAnon.stop();
    // Destroyed before vips starts, so that the two do not compete for memory. The status was
    // copied out earlier because the exit code still depends on it.
    road.reset();

    const int width = dots(kImageWidthMM, kDpiX);
    const int height = dots(kImageHeightMM, kDpiY);
    QProcess vips;
    const Clock::time_point vipsStart = Clock::now();
    // The resolutions of the two axes differ, so each needs its own scale: the positional one is
    // horizontal, --vscale vertical. Seventeen significant digits carry a double over as text
    // without loss.
    vips.start(QStringLiteral("vips"),
               {QStringLiteral("resize"), artwork, folder.filePath("resized.v"),
                QString::number(static_cast<double>(width) / kArtworkWidth, 'g', 17),
                QStringLiteral("--vscale"),
                QString::number(static_cast<double>(height) / kArtworkHeight, 'g', 17)});
    // A child's own rusage would count the memory it was forked with: read its peak while it
    // runs instead.
    long vipsKilobytes = 0;
    const std::string pid = std::to_string(vips.processId());
    vesk::test::AnonPeak vipsAnon(pid);
    // The wait of up to 5 ms doubles as the pause between two samples, and the maximum keeps a
    // later, lower reading from replacing the peak.
    while (!vips.waitForFinished(5)) {
        vipsKilobytes = std::max(vipsKilobytes, vesk::test::peakKilobytes(pid.c_str()));
    }
    const long vipsAnonKilobytes = vipsAnon.stop();
    if (vips.exitCode() != 0) {
        std::cerr << "vips: " << vips.readAllStandardError().toStdString() << "\n";
        return 1;
    }
    // Includes launching the process, decoding the JPEG and writing the result, not just the
    // resize.
    const double vipsSeconds = seconds(Clock::now() - vipsStart);

    std::printf(
        "page: %d x %d dots (%.0f x %.0f mm at %d x %d dpi); artwork %d x %d px -> %d x %d dots\n",
        dots(kPageWidthMM, kDpiX), dots(kPageHeightMM, kDpiY), kPageWidthMM, kPageHeightMM, kDpiX,
        kDpiY, kArtworkWidth, kArtworkHeight, width, height);
    std::printf("print file: %.1f MB\n", QFileInfo(output).size() / 1e6);
    std::printf(
        "engine, rendered and written: %.2f s (%.1f s of CPU), peak RSS %.0f MB, anonymous "
        "%.0f MB (%.0f MB when it started)\n",
        engineSeconds, engineCpu, engineKilobytes / 1024.0, engineAnonKilobytes / 1024.0,
        before / 1024.0);
    // RUSAGE_CHILDREN counts only children that have ended and been waited for, so this must come
    // after the loop that waits for vips.
    std::printf(
        "vips resize to the same dots: %.2f s (%.1f s of CPU), peak RSS %.0f MB, anonymous "
        "%.0f MB\n",
        vipsSeconds, cpuSeconds(RUSAGE_CHILDREN), vipsKilobytes / 1024.0,
        vipsAnonKilobytes / 1024.0);
    // Above 1 the engine is the slower one: 6 s against 4 s prints 1.50.
    std::printf("ratio engine / vips: %.2f\n", engineSeconds / vipsSeconds);
    // With a start position of 0, rfind matches only at the beginning of the status. The figures
    // are printed even when the job failed, and only the exit code tells.
    return status.rfind("Print job sent", 0) == 0 ? 0 : 1;
}
