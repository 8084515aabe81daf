// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Opens projects of 200 and 2,000 pages through the built engine (rip_project_begin_open, polled
// to its end) against what a desktop without us would do to show the same pages: `unzip` of the
// project file, then `vipsthumbnail -s 256` of every page's artwork in one process. The pages
// are pictures of a photo's grain, every other one a 1000 × 750 PNG with alpha and a
// 2400 × 1600 JPEG. The projects are made through the engine too (imports, then Save As), so
// they are what the engine writes. Each size is measured in turns (ours, the yardstick, the
// yardstick, ours, ...) and the ratio is that of the medians; processor time is printed beside,
// as it tells the work where other load skews the clock. Each size is measured twice: as the
// engine wrote it, and with a description that records no checksums (as another program could
// write it), whose pages are then checked whole on open. Never run by the tests; the numbers
// come from a release tree:
//   cmake --preset release -DVESK_BUILD_BENCHMARKS=ON
//   cmake --build build/release -j3 --target project_open_benchmark
//   build/release/tests/bin/project_open_benchmark [runs, default 3] [page counts, default 200
//   2000]
// VESK_ENGINE_LIBRARY names another engine library (another build, for before and after).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include "ffi_engine.h"

using namespace vesk;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDistinctArtworks = 8;
constexpr int kImportThreads = 4;

struct Times {
    double wall = 0;
    double cpu = 0;
};

double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Smooth ramps and shapes under a photo's grain, so the files compress and decode like
// photographs; `variant` makes each picture its own.
void writeArtwork(const fs::path& file, int width, int height, int variant, const char* format) {
    QImage art(width, height, QImage::Format_ARGB32);
    std::uint32_t seed = 12345U + static_cast<std::uint32_t>(variant);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(art.scanLine(y));
        for (int x = 0; x < width; ++x) {
            seed = seed * 1664525U + 1013904223U;
            const int grain = static_cast<int>(seed >> 28) - 8;
            const auto ramp = [grain](int v) { return std::clamp(v + grain, 0, 255); };
            row[x] = qRgba(ramp(230 - 210 * x / width), ramp(40 + 30 * variant + 150 * y / height),
                           ramp(60 + 150 * (x + y) / (width + height)), 255 - (x * 64 / width));
        }
    }
    QPainter painter(&art);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 12; ++i) {
        painter.setBrush(QColor::fromHsv((i * 30 + variant * 17) % 360, 190, 120 + i * 8, 200));
        painter.drawEllipse(QPoint(width * i / 12, (height * i * 7 / 12) % height), width / 6,
                            height / 5);
    }
    painter.end();
    if (!art.save(QString::fromStdString(file.string()), format, format[0] == 'J' ? 90 : -1)) {
        throw std::runtime_error("the artwork could not be written: " + file.string());
    }
}

std::vector<fs::path> writeArtworks(const fs::path& folder) {
    std::vector<fs::path> files;
    for (int i = 0; i < kDistinctArtworks; ++i) {
        const bool jpeg = i % 2 == 1;
        files.push_back(folder / ("art-" + std::to_string(i) + (jpeg ? ".jpg" : ".png")));
        if (jpeg) {
            writeArtwork(files.back(), 2400, 1600, i, "JPG");
        } else {
            writeArtwork(files.back(), 1000, 750, i, "PNG");
        }
    }
    return files;
}

// Runs a command and waits; false unless it exited 0.
bool run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

class Engine {
public:
    explicit Engine(const fs::path& folder) : _engine(folder) {}

    // A project of `pages` pages, cycling through the artworks, saved to `file`.
    void makeProject(const std::vector<fs::path>& artworks, int pages, const fs::path& file) {
        newProject();
        std::atomic<bool> failed{false};
        const auto importPage = [&](int i) {
            const std::string why =
                _engine.importFile(artworks[static_cast<std::size_t>(i) % artworks.size()]);
            if (!why.empty()) {
                std::fprintf(stderr, "import: %s\n", why.c_str());
                failed = true;
            }
        };
        // The first page alone, so the engine's working folder is there before the others.
        importPage(0);
        std::atomic<int> next{1};
        {
            std::vector<std::jthread> importers;
            for (int t = 0; t < kImportThreads; ++t) {
                importers.emplace_back([&] {
                    for (int i = next++; i < pages && !failed; i = next++) {
                        importPage(i);
                    }
                });
            }
        }
        if (failed) {
            throw std::runtime_error("the pages could not be imported");
        }
        QByteArray target = QByteArray::fromStdString(file.string());
        _engine.require(_engine.table().projectSaveAs(_engine.controller(), target.data()),
                        "save as");
    }

    // Opens the project and waits for the load to end; the project before it is an empty one,
    // so no time goes into putting a large one away.
    Times open(const fs::path& file, int pages) {
        newProject();
        QByteArray path = QByteArray::fromStdString(file.string());
        const double cpu = cpuSeconds(RUSAGE_SELF);
        const Clock::time_point start = Clock::now();
        _engine.require(_engine.table().projectBeginOpen(_engine.controller(), path.data()),
                        "open");
        char* result = nullptr;
        while ((result = _engine.table().controllerPollDocumentLoad(_engine.controller())) ==
               nullptr) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const Times times{secondsSince(start), cpuSeconds(RUSAGE_SELF) - cpu};
        _engine.require(result, "open");
        if (_engine.table().controllerJobCount(_engine.controller()) != pages) {
            throw std::runtime_error("the opened project does not have every page");
        }
        return times;
    }

private:
    void newProject() {
        QByteArray name("Untitled");
        _engine.require(_engine.table().projectNew(_engine.controller(), name.data()),
                        "new project");
    }

    test::FfiEngine _engine;
};

// unzip of the whole project, then the thumbnails of every page's artwork.
Times yardstick(const fs::path& file, const fs::path& extracted) {
    fs::remove_all(extracted);
    const double cpu = cpuSeconds(RUSAGE_CHILDREN);
    const Clock::time_point start = Clock::now();
    if (!run({"unzip", "-q", "-o", file.string(), "-d", extracted.string()})) {
        throw std::runtime_error("unzip failed (is unzip installed?)");
    }
    std::vector<std::string> thumbnail = {"vipsthumbnail", "-s", "256", "-o", "tn_%s.png"};
    for (const auto& entry : fs::directory_iterator(extracted / "artwork")) {
        thumbnail.push_back(entry.path().string());
    }
    if (!run(thumbnail)) {
        throw std::runtime_error("vipsthumbnail failed (is libvips-tools installed?)");
    }
    const Times times{secondsSince(start), cpuSeconds(RUSAGE_CHILDREN) - cpu};
    fs::remove_all(extracted);
    return times;
}

struct Result {
    int pages = 0;
    bool checked = true;
    double ours = 0;
    double theirs = 0;
    double oursCpu = 0;
    double theirsCpu = 0;
};

// The project as another program could have written it: the same entries, but a description
// that records no checksums and no page thumbnails, so the engine checks every page whole and
// draws its thumbnail. Made with unzip and zip (stored).
fs::path withoutChecksums(const fs::path& file, const fs::path& folder) {
    const fs::path unpacked = folder / "unchecked";
    const fs::path target = folder / ("unchecked-" + file.filename().string());
    fs::remove_all(unpacked);
    fs::remove(target);
    if (!run({"unzip", "-q", "-o", file.string(), "-d", unpacked.string()})) {
        throw std::runtime_error("unzip failed (is unzip installed?)");
    }
    const fs::path description = unpacked / "project.toml";
    std::ifstream in(description);
    std::string kept;
    for (std::string line; std::getline(in, line);) {
        const std::string key = line.substr(line.find_first_not_of(" \t") == std::string::npos
                                                ? line.size()
                                                : line.find_first_not_of(" \t"));
        if (!key.starts_with("crc32") && !key.starts_with("thumbnail_")) {
            kept += line + "\n";
        }
    }
    in.close();
    std::ofstream(description, std::ios::trunc) << kept;
    if (!run({"sh", "-c",
              "cd '" + unpacked.string() + "' && zip -q -0 -r '" + target.string() + "' ."})) {
        throw std::runtime_error("zip failed (is zip installed?)");
    }
    fs::remove_all(unpacked);
    return target;
}

Result measure(Engine& engine, const std::vector<fs::path>& artworks, const fs::path& folder,
               int pages, int runs, bool checked) {
    fs::path file = folder / (std::to_string(pages) + "-pages.veskstudio");
    engine.makeProject(artworks, pages, file);
    if (!checked) {
        const fs::path unchecked = withoutChecksums(file, folder);
        fs::remove(file);
        file = unchecked;
    }
    std::vector<double> ours, theirs, oursCpu, theirsCpu;
    for (int i = 0; i < runs; ++i) {
        const auto one = [&](bool own) {
            const Times times =
                own ? engine.open(file, pages) : yardstick(file, folder / "extracted");
            (own ? ours : theirs).push_back(times.wall);
            (own ? oursCpu : theirsCpu).push_back(times.cpu);
            std::printf("  %4d pages%s, run %d, %-9s %7.2f s (processor %7.2f s)\n", pages,
                        checked ? "" : " unchecked", i + 1,
                        own ? "ours:" : "yardstick:", times.wall, times.cpu);
            std::fflush(stdout);
        };
        one(i % 2 == 0);
        one(i % 2 != 0);
    }
    fs::remove(file);
    return {pages, checked, median(ours), median(theirs), median(oursCpu), median(theirsCpu)};
}

void printLoad(const char* when) {
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("load %s: %.2f %.2f %.2f\n", when, load[0], load[1], load[2]);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i) {
        sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.empty()) {
        sizes = {200, 2000};
    }
    if (runs < 1 || std::any_of(sizes.begin(), sizes.end(), [](int n) { return n < 1; })) {
        std::fprintf(stderr, "usage: %s [runs] [page counts...]\n", argv[0]);
        return 2;
    }
    QTemporaryDir temporary;
    const fs::path folder = temporary.path().toStdString();
    try {
        Engine engine(folder);
        const std::vector<fs::path> artworks = writeArtworks(folder);
        std::vector<Result> results;
        printLoad("before");
        for (const int pages : sizes) {
            for (const bool checked : {true, false}) {
                results.push_back(measure(engine, artworks, folder, pages, runs, checked));
            }
        }
        printLoad("after");
        std::printf(
            "\nOpening a project against unzip + vipsthumbnail -s 256 of every page "
            "(medians of %d runs in turns):\n",
            runs);
        for (const Result& r : results) {
            std::printf(
                "  %4d pages%s: ours %7.2f s, yardstick %7.2f s, ratio %.2fx "
                "(processor %.2f s / %.2f s, %.2fx)\n",
                r.pages, r.checked ? "" : ", no checksums recorded", r.ours, r.theirs,
                r.ours / r.theirs, r.oursCpu, r.theirsCpu, r.oursCpu / r.theirsCpu);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "project_open_benchmark: %s\n", error.what());
        return 1;
    }
    return 0;
}
