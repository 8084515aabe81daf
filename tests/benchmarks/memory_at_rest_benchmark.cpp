// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The anonymous memory the engine holds at rest: after the start, and after each of ten cycles
// of the operator's day through the built engine library's C interface (a 6000 × 4000 RGBA PNG
// imported, its colour and white proofs drawn, printed into a file at the standard quality, the
// project replaced by a new one). Memory a job freed but the allocator or the image library keeps
// shows here as a figure that grows from cycle to cycle. RssAnon from /proc/self/status, the
// figure the kernel cannot reclaim without swap. VESK_ENGINE_LIBRARY names another engine library,
// for before and after. Never run by the tests; the numbers come from a release tree:
//   cmake --preset release -DVESK_BUILD_BENCHMARKS=ON
//   cmake --build --preset release --target memory_at_rest_benchmark
//   build/release/tests/bin/memory_at_rest_benchmark [cycles, default 10]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <QCoreApplication>
#include <QTemporaryDir>

#include "a3_print.h"
#include "child_run.h"
#include "ffi_engine.h"
#include "peak_memory.h"

namespace {

namespace fs = std::filesystem;

double megabytes(long kilobytes) {
    return static_cast<double>(kilobytes) / 1024.0;
}

void cycle(vesk::test::FfiEngine& engine, const fs::path& artwork, const fs::path& output) {
    if (const std::string why = engine.importFile(artwork); !why.empty()) {
        throw std::runtime_error("import: " + why);
    }
    engine.plane("color");
    engine.plane("white");
    engine.print(output);
    fs::remove(output);
    char name[] = "";
    engine.require(engine.table().projectNew(engine.controller(), name), "new project");
}

}  // namespace

int main(int argc, char** argv) {
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 10;
    if (cycles < 1) {
        std::fprintf(stderr, "usage: %s [cycles]\n", argv[0]);
        return 2;
    }
    QCoreApplication application(argc, argv);
    const QTemporaryDir folder;
    const fs::path root = folder.path().toStdString();
    const fs::path artwork = root / "art.png";
    // Drawn in a process of its own, so its buffers are never this one's.
    if (!vesk::test::runForked(
            [&] { return vesk::test::a3::makeArtwork(QString::fromStdString(artwork), true); })) {
        return 1;
    }
    try {
        vesk::test::FfiEngine engine(root);
        engine.selectFilmPrinter("system:tcp-standard");
        const long started = vesk::test::anonKilobytes();
        std::printf("anonymous memory (RssAnon), %s, artwork 6000 x 4000 RGBA PNG (%.1f MB)\n",
                    vesk::test::engineLibrary().toUtf8().constData(),
                    static_cast<double>(fs::file_size(artwork)) / 1e6);
        std::printf("after start:    %6.1f MB\n", megabytes(started));
        long last = started;
        long most = started;
        for (int round = 1; round <= cycles; ++round) {
            const auto begin = std::chrono::steady_clock::now();
            cycle(engine, artwork, root / "page.prn");
            last = vesk::test::anonKilobytes();
            most = std::max(most, last);
            std::printf(
                "after cycle %2d: %6.1f MB (+%.1f MB over the start; cycle %.1f s)\n", round,
                megabytes(last), megabytes(last - started),
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
            std::fflush(stdout);
        }
        std::printf(
            "most after a cycle: +%.1f MB over the start, last +%.1f MB (goal: within "
            "64 MB, not growing)\n",
            megabytes(most - started), megabytes(last - started));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
