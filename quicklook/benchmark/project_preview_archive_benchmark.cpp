// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Reading the thumbnail of a 200 MB project: the reader must touch only the end record, the
// central directory and the entry, whatever the size of the rest. Compared with extracting the
// same entry with `unzip -p` into a file; the thumbnailer's two commands, a process each, are
// compared with what a desktop would do without it: `unzip -p` of the entry, then
// `vipsthumbnail` of it for a thumbnail. Ends with the ratios, our time over the yardstick's
// (below 1: we are faster). With VESK_THUMBNAILER_BEFORE, also the thumbnailer against another
// build of it.
// Built with the tree, run by hand (numbers from a release tree):
//   bin/project_preview_archive_benchmark [--benchmark_filter=...]
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "quicklook/archive/file_source.h"
#include "quicklook/archive/project_preview_archive.h"

extern char** environ;

namespace {

using namespace vesk::quicklook;
namespace fs = std::filesystem;

constexpr std::uint64_t artworkBytes = 200ull * 1024 * 1024;

// Passes reads through and counts what they cost.
class CountingSource final : public RandomAccessSource {
public:
    explicit CountingSource(RandomAccessSource& inner) : _inner(inner) {}

    std::uint64_t length() override { return _inner.length(); }
    std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) override {
        const std::size_t got = _inner.readAt(offset, buffer);
        bytesRead += got;
        reads += 1;
        lowestOffset = std::min(lowestOffset, offset);
        return got;
    }

    void reset() {
        bytesRead = 0;
        reads = 0;
        lowestOffset = UINT64_MAX;
    }

    std::uint64_t bytesRead = 0;
    std::uint64_t reads = 0;
    std::uint64_t lowestOffset = UINT64_MAX;

private:
    RandomAccessSource& _inner;
};

// A gradient; with `grain`, a little noise over it, so it compresses like a photograph.
QByteArray gradientPng(int width, int height, bool grain) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(0x1A, 0x73, 0xE8));
    gradient.setColorAt(1, QColor(0xF7, 0xF9, 0xFC));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    if (grain) {
        std::mt19937 random(11);
        for (int y = 0; y < height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const int noise = int(random() % 9) - 4;
                const auto channel = [noise](int value) {
                    return std::clamp(value + noise, 0, 255);
                };
                line[x] =
                    qRgb(channel(qRed(line[x])), channel(qGreen(line[x])), channel(qBlue(line[x])));
            }
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

void addStored(zip_t* archive, const char* name, const void* data, std::uint64_t size) {
    zip_source_t* source = zip_source_buffer(archive, data, size, 0);
    const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
    if (index < 0 || zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_STORE, 0) != 0) {
        throw std::runtime_error(zip_strerror(archive));
    }
}

// A project of the engine's shape: settings, one large piece of artwork, the two previews last.
struct Project {
    Project() {
        folder = fs::temp_directory_path() / ("vesk-preview-benchmark-" + std::to_string(getpid()));
        fs::create_directories(folder);
        path = folder / "large.veskstudio";

        std::vector<std::uint64_t> artwork(artworkBytes / 8);
        std::mt19937_64 random(7);
        for (auto& word : artwork) {
            word = random();
        }
        thumbnail = gradientPng(1024, 512, false);
        preview = gradientPng(2048, 1024, true);
        const std::string settings = "[project]\nname = \"large\"\npages = 1\n";

        int error = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (archive == nullptr) {
            throw std::runtime_error("cannot create the project");
        }
        addStored(archive, "project.toml", settings.data(), settings.size());
        addStored(archive, "pages/1/artwork.bin", artwork.data(), artworkBytes);
        addStored(archive, "preview/thumbnail.png", thumbnail.data(),
                  std::uint64_t(thumbnail.size()));
        addStored(archive, "preview/preview.png", preview.data(), std::uint64_t(preview.size()));
        if (zip_close(archive) != 0) {
            throw std::runtime_error(zip_strerror(archive));
        }
        size = fs::file_size(path);
    }
    ~Project() { fs::remove_all(folder); }

    fs::path folder;
    fs::path path;
    QByteArray thumbnail;
    QByteArray preview;
    std::uint64_t size = 0;
};

Project& project() {
    static Project instance;
    return instance;
}

void readThumbnail(benchmark::State& state) {
    const Project& file = project();
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop is the benchmark
        auto bytes =
            ProjectPreviewArchive::readPreview(file.path, ProjectPreviewArchive::thumbnailName);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * file.thumbnail.size());
}
BENCHMARK(readThumbnail)->Unit(benchmark::kMicrosecond);

// The same read through a counting source: what part of the file it touched.
void readThumbnailCountingBytes(benchmark::State& state) {
    const Project& file = project();
    FileSource handle(file.path);
    CountingSource counting(handle);
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop is the benchmark
        counting.reset();
        auto bytes = ProjectPreviewArchive::readPreview(counting, file.size,
                                                        ProjectPreviewArchive::thumbnailName);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["archive_bytes"] = double(file.size);
    state.counters["entry_bytes"] = double(file.thumbnail.size());
    state.counters["bytes_read"] = double(counting.bytesRead);
    state.counters["reads"] = double(counting.reads);
    state.counters["lowest_offset_read"] = double(counting.lowestOffset);
}
BENCHMARK(readThumbnailCountingBytes)->Unit(benchmark::kMicrosecond);

// Runs argv[0] (found on PATH) with standard output into `output` (/dev/null by default); true
// when it exited 0.
bool run(std::vector<std::string> arguments, const std::string& output = "/dev/null") {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    int status = 0;
    const bool ran = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                     waitpid(child, &status, 0) == child;
    posix_spawn_file_actions_destroy(&actions);
    return ran && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The thumbnailer measured: the tree's, or VESK_THUMBNAILER (another build, for before and after).
std::string thumbnailerPath() {
    const char* chosen = std::getenv("VESK_THUMBNAILER");
    return chosen != nullptr && *chosen != '\0' ? chosen : VESK_THUMBNAILER_PATH;
}

// Commands run one after the other, each a process with its standard output into a file (or
// /dev/null where none is given), as a shell would run `a > out && b`.
struct Commands {
    std::vector<std::vector<std::string>> commands;
    std::vector<std::string> outputs;

    // Seconds for all of them, or a negative number when one failed.
    double seconds() const {
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < commands.size(); ++i) {
            if (!run(commands[i], i < outputs.size() ? outputs[i] : "/dev/null")) {
                return -1;
            }
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Ours against the yardstick, taken in turns (in alternating order, so that neither always runs
// on the caches the other left) so that a change in the machine's load falls on both alike. A
// process run varies by tens of percent on a shared machine: the iterations are many and fixed,
// and the ratio is that of the medians. The reported time is ours.
void againstYardstick(benchmark::State& state, const Commands& ours, const Commands& yardstick,
                      const char* failure) {
    std::vector<double> mine;
    std::vector<double> theirs;
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop is the benchmark
        const bool yardstickFirst = mine.size() % 2 == 1;
        const double before = yardstickFirst ? yardstick.seconds() : 0;
        const double own = ours.seconds();
        const double after = yardstickFirst ? 0 : yardstick.seconds();
        if (own < 0 || before < 0 || after < 0) {
            state.SkipWithError(failure);
            return;
        }
        mine.push_back(own);
        theirs.push_back(before + after);
        state.SetIterationTime(own);
    }
    const double yours = median(theirs);
    state.counters["ours_ms"] = median(mine) * 1e3;
    state.counters["yardstick_ms"] = yours * 1e3;
    state.counters["ratio"] = yours > 0 ? median(mine) / yours : 0;
}

// --preview against `unzip -p` of the same entry into a file.
void previewAgainstUnzip(benchmark::State& state) {
    const Project& file = project();
    againstYardstick(state,
                     {{{thumbnailerPath(), "--preview", file.path.string(),
                        (file.folder / "preview.png").string()}},
                      {}},
                     {{{"unzip", "-p", file.path.string(), "preview/preview.png"}},
                      {(file.folder / "unzipped-preview.png").string()}},
                     "vesk-studio-thumbnailer --preview or unzip -p failed (unzip installed?)");
}
BENCHMARK(previewAgainstUnzip)->Iterations(61)->UseManualTime()->Unit(benchmark::kMillisecond);

// -s 256 against what a desktop would do without us: the thumbnail extracted with `unzip -p`,
// then scaled by the image library's tool.
void thumbnailAgainstUnzipAndVipsthumbnail(benchmark::State& state) {
    const Project& file = project();
    const std::string extracted = (file.folder / "extracted.png").string();
    againstYardstick(state,
                     {{{thumbnailerPath(), "-s", "256", file.path.string(),
                        (file.folder / "thumb.png").string()}},
                      {}},
                     {{{"unzip", "-p", file.path.string(), "preview/thumbnail.png"},
                       {"vipsthumbnail", extracted, "-s", "256", "-o",
                        (file.folder / "vips-thumb.png").string()}},
                      {extracted}},
                     "vesk-studio-thumbnailer -s, unzip -p or vipsthumbnail failed "
                     "(libvips-tools installed?)");
}
BENCHMARK(thumbnailAgainstUnzipAndVipsthumbnail)
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The thumbnailer's start alone: what every run pays before it reads anything.
void thumbnailerHelp(benchmark::State& state) {
    const Commands help{{{thumbnailerPath(), "--help"}}, {}};
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop is the benchmark
        if (help.seconds() < 0) {
            state.SkipWithError("vesk-studio-thumbnailer --help failed");
            return;
        }
    }
}
BENCHMARK(thumbnailerHelp)->Unit(benchmark::kMillisecond);

// With VESK_THUMBNAILER_BEFORE (another build of the thumbnailer, laid out with its share/ the
// same way), the thumbnailer measured against that build, taken in turns as above: a change's
// before and after in one run, whatever the machine's load does meanwhile.
void againstBefore(benchmark::State& state, const std::vector<std::string>& arguments) {
    const char* before = std::getenv("VESK_THUMBNAILER_BEFORE");
    if (before == nullptr || *before == '\0') {
        state.SkipWithError("VESK_THUMBNAILER_BEFORE is not set");
        return;
    }
    std::vector<std::string> ours{thumbnailerPath()};
    std::vector<std::string> theirs{before};
    ours.insert(ours.end(), arguments.begin(), arguments.end());
    theirs.insert(theirs.end(), arguments.begin(), arguments.end());
    againstYardstick(state, {{ours}, {}}, {{theirs}, {}}, "a thumbnailer failed");
}
void previewAgainstBefore(benchmark::State& state) {
    const Project& file = project();
    againstBefore(state, {"--preview", file.path.string(), (file.folder / "preview.png").string()});
}
void thumbnailAgainstBefore(benchmark::State& state) {
    const Project& file = project();
    againstBefore(state, {"-s", "256", file.path.string(), (file.folder / "thumb.png").string()});
}
void helpAgainstBefore(benchmark::State& state) {
    againstBefore(state, {"--help"});
}
BENCHMARK(previewAgainstBefore)->Iterations(61)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(thumbnailAgainstBefore)->Iterations(61)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(helpAgainstBefore)->Iterations(61)->UseManualTime()->Unit(benchmark::kMillisecond);

// The console's report, keeping each comparison's ratio for the summary.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto ratio = run.counters.find("ratio");
            if (run.run_type == Run::RT_Iteration && !run.error_occurred &&
                ratio != run.counters.end()) {
                ratios[run.run_name.function_name] = ratio->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatio(const char* what, const std::string& comparison) {
        const auto found = ratios.find(comparison);
        if (found != ratios.end()) {
            std::printf("%-46s %.2fx  (%s)\n", what, found->second, comparison.c_str());
        }
    }

    std::map<std::string, double> ratios;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nOur time over the yardstick's (medians of runs taken in turns):\n");
    reporter.printRatio("-s 256 vs unzip -p + vipsthumbnail -s 256",
                        "thumbnailAgainstUnzipAndVipsthumbnail");
    reporter.printRatio("--preview vs unzip -p of the preview into a file", "previewAgainstUnzip");
    reporter.printRatio("-s 256 vs VESK_THUMBNAILER_BEFORE", "thumbnailAgainstBefore");
    reporter.printRatio("--preview vs VESK_THUMBNAILER_BEFORE", "previewAgainstBefore");
    reporter.printRatio("--help vs VESK_THUMBNAILER_BEFORE", "helpAgainstBefore");
    benchmark::Shutdown();
    return 0;
}
