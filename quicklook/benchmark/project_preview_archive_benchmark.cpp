// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// Reading the thumbnail of a 200 MB project: the reader must touch only the end record, the
// central directory and the entry, whatever the size of the rest. Compared with extracting the
// same entry with `unzip -p`. Built with the tree, run by hand:
//   bin/project_preview_archive_benchmark [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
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

QByteArray thumbnailPng() {
    QImage image(1024, 512, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1024, 512);
    gradient.setColorAt(0, QColor(0x1A, 0x73, 0xE8));
    gradient.setColorAt(1, QColor(0xF7, 0xF9, 0xFC));
    painter.fillRect(image.rect(), gradient);
    painter.end();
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
        thumbnail = thumbnailPng();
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
        addStored(archive, "preview/preview.png", thumbnail.data(),
                  std::uint64_t(thumbnail.size()));
        if (zip_close(archive) != 0) {
            throw std::runtime_error(zip_strerror(archive));
        }
        size = fs::file_size(path);
    }
    ~Project() { fs::remove_all(folder); }

    fs::path folder;
    fs::path path;
    QByteArray thumbnail;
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

// Runs argv[0] (found on PATH) with standard output into /dev/null; true when it exited 0.
bool run(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int status = 0;
    const bool ran = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                     waitpid(child, &status, 0) == child;
    posix_spawn_file_actions_destroy(&actions);
    return ran && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// `unzip -p` of the same entry, a process per iteration.
void unzipPipe(benchmark::State& state) {
    const Project& file = project();
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop is the benchmark
        if (!run({"unzip", "-p", file.path.string(), "preview/thumbnail.png"})) {
            state.SkipWithError("unzip -p failed (is unzip installed?)");
            break;
        }
    }
}
BENCHMARK(unzipPipe)->Unit(benchmark::kMicrosecond);

// Our thumbnailer handing over the stored preview, also a process per iteration.
void thumbnailerPreview(benchmark::State& state) {
    const Project& file = project();
    const std::string output = (file.folder / "preview.png").string();
    for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): the loop is the benchmark
        if (!run({VESK_THUMBNAILER_PATH, "--preview", file.path.string(), output})) {
            state.SkipWithError("vesk-studio-thumbnailer --preview failed");
            break;
        }
    }
}
BENCHMARK(thumbnailerPreview)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
