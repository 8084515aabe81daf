// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The soft proof's colour plane of a 6000 × 4000 PNG through a CMYK profile, beside libvips'
// thumbnail and icc_transform of the same file to the same size, in one run of paired rounds
// (engine, libvips, engine, libvips, ...), warm against warm: both in this process, the library
// started and its file read before. Prints both medians, their ratio, the white plane's median and
// the colour plane's digest, so a change that must keep the proof's pixels can be checked. Each
// round also takes the operator's whole road, cold against cold: the built engine library
// started, the PNG imported and its colour plane rendered in a process of its own
// (VESK_ENGINE_LIBRARY names another engine library, for before and after), against
// `vipsthumbnail -s 2048` and `vips icc_transform`, a process each. Then a row per format (the
// same picture as PNG, JPEG, TIFF and WebP): imported through the engine library, the page's
// first, second colour and white proofs, against the warm libvips pair of that file.
// Never run by the tests; the numbers come from a release tree:
//   cmake --preset release -DVESK_BUILD_BENCHMARKS=ON
//   cmake --build build/release --target proof_speed_benchmark
//   build/release/tests/bin/proof_speed_benchmark [--runs N] [--profile FILE.icc] [--keep FOLDER]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
#include <vips/vips.h>

#include <QCoreApplication>

#include "a3_page.h"
#include "child_run.h"
#include "ffi_engine.h"
#include "peak_memory.h"
#include "preview/soft_proof_imaging.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using vesk::test::median;
using vesk::test::a3::cpuSeconds;
constexpr int kWidth = vesk::test::a3::kArtworkWidth;
constexpr int kHeight = vesk::test::a3::kArtworkHeight;

// A noisy RGBA photograph-like image with a transparent margin, so PNG decoding does real work;
// the same on every run.
void writeArtwork(const fs::path& file) {
    VipsImage* xy = nullptr;
    VipsImage* noise = nullptr;
    if (vips_xyz(&xy, kWidth, kHeight, nullptr) != 0 ||
        vips_gaussnoise(&noise, kWidth, kHeight, "mean", 128.0, "sigma", 30.0, "seed", 1,
                        nullptr) != 0) {
        throw std::runtime_error("the artwork could not be drawn");
    }
    VipsImage* x = nullptr;
    VipsImage* y = nullptr;
    vips_extract_band(xy, &x, 0, nullptr);
    vips_extract_band(xy, &y, 1, nullptr);
    VipsImage* red = nullptr;
    VipsImage* green = nullptr;
    vips_linear1(x, &red, 255.0 / kWidth, 0.0, nullptr);
    vips_linear1(y, &green, 255.0 / kHeight, 0.0, nullptr);
    // Opaque inside a 200-pixel margin.
    VipsImage* inside = nullptr;
    VipsImage* alpha = nullptr;
    VipsImage* bands[4] = {red, green, noise, nullptr};
    vips_black(&inside, kWidth - 400, kHeight - 400, nullptr);
    VipsImage* opaque = nullptr;
    vips_linear1(inside, &opaque, 1.0, 255.0, nullptr);
    vips_embed(opaque, &alpha, 200, 200, kWidth, kHeight, nullptr);
    bands[3] = alpha;
    VipsImage* joined = nullptr;
    VipsImage* bytes = nullptr;
    if (vips_bandjoin(bands, &joined, 4, nullptr) != 0 ||
        vips_cast_uchar(joined, &bytes, nullptr) != 0 ||
        vips_pngsave(bytes, file.c_str(), "compression", 6, nullptr) != 0) {
        throw std::runtime_error("the artwork could not be written");
    }
    for (VipsImage* image : {xy, noise, x, y, red, green, inside, opaque, alpha, joined, bytes}) {
        g_object_unref(image);
    }
}

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// FNV-1a of a plane's pixels.
std::uint64_t digest(const vesk::engine::SoftProofImage& image) {
    std::uint64_t hash = 1469598103934665603ull;
    const std::size_t size = static_cast<std::size_t>(image.width) * image.height * 4;
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ image.pixels.get()[i]) * 1099511628211ull;
    }
    return hash;
}

constexpr const char* kRoadCommand = "--road";
constexpr const char* kFormatsCommand = "--formats";

// libvips' own proof of the file, in this process: the thumbnail and the separation, pulled
// through into memory; its seconds.
double libraryProof(const fs::path& artwork, const fs::path& profile) {
    const auto begin = Clock::now();
    VipsImage* scaled = nullptr;
    VipsImage* separated = nullptr;
    void* pixels = nullptr;
    std::size_t bytes = 0;
    if (vips_thumbnail(artwork.c_str(), &scaled, vesk::engine::kSoftProofMaxSide, nullptr) != 0 ||
        vips_icc_transform(scaled, &separated, profile.c_str(), "input_profile", "srgb", "intent",
                           VIPS_INTENT_PERCEPTUAL, "black_point_compensation", TRUE,
                           nullptr) != 0 ||
        (pixels = vips_image_write_to_memory(separated, &bytes)) == nullptr) {
        throw std::runtime_error("libvips could not proof " + artwork.string());
    }
    g_free(pixels);
    g_object_unref(separated);
    g_object_unref(scaled);
    return seconds(Clock::now() - begin);
}

// The child's side of the formats: each file imported as a page of its own, its first and second
// colour proofs and its white proof, beside libvips' own proof of it (once to warm, then timed);
// a line of seconds for each file.
int formats(int argc, char** argv, const fs::path& folder, const fs::path& profile,
            const std::vector<fs::path>& files) {
    QCoreApplication application(argc, argv);
    try {
        vesk::test::FfiEngine engine(folder);
        engine.selectFilmPrinter();
        for (const fs::path& file : files) {
            const auto begin = Clock::now();
            if (const std::string why = engine.importFile(file); !why.empty()) {
                throw std::runtime_error("import: " + why);
            }
            const auto imported = Clock::now();
            engine.plane("color");
            const auto first = Clock::now();
            engine.plane("color");
            const auto second = Clock::now();
            engine.plane("white");
            const auto white = Clock::now();
            libraryProof(file, profile);
            std::printf("%.4f %.4f %.4f %.4f %.4f\n", seconds(imported - begin),
                        seconds(first - imported), seconds(second - first), seconds(white - second),
                        libraryProof(file, profile));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "formats: %s\n", error.what());
        return 1;
    }
    return 0;
}

// The same picture in another format, written by libvips: JPEG flattened onto white.
fs::path convertedTo(const fs::path& png, const char* extension) {
    const fs::path file = fs::path(png).replace_extension(extension);
    VipsImage* image = vips_image_new_from_file(png.c_str(), nullptr);
    VipsImage* flat = nullptr;
    int failed = image == nullptr;
    if (!failed && std::string(extension) == ".jpg") {
        double white[] = {255.0};
        failed =
            vips_flatten(image, &flat, "background", vips_array_double_new(white, 1), nullptr) ||
            vips_jpegsave(flat, file.c_str(), "Q", 92, nullptr);
    } else if (!failed) {
        failed = vips_image_write_to_file(image, file.c_str(), nullptr);
    }
    for (VipsImage* made : {image, flat}) {
        if (made != nullptr) {
            g_object_unref(made);
        }
    }
    if (failed != 0) {
        throw std::runtime_error("the artwork could not be written as " + file.string());
    }
    return file;
}

// The child's side of the road: the engine started, the artwork imported, its colour plane
// rendered, each stage's seconds on the standard output.
int road(int argc, char** argv, const fs::path& artwork, const fs::path& folder) {
    QCoreApplication application(argc, argv);
    try {
        const auto begin = Clock::now();
        vesk::test::FfiEngine engine(folder);
        engine.selectFilmPrinter();
        const auto started = Clock::now();
        if (const std::string why = engine.importFile(artwork); !why.empty()) {
            throw std::runtime_error("import: " + why);
        }
        const auto imported = Clock::now();
        engine.colourPlane();
        std::printf("%.4f %.4f %.4f\n", seconds(started - begin), seconds(imported - started),
                    seconds(Clock::now() - imported));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "road: %s\n", error.what());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == kRoadCommand) {
        return road(argc, argv, argv[2], argv[3]);
    }
    if (argc > 4 && std::string(argv[1]) == kFormatsCommand) {
        if (VIPS_INIT(argv[0]) != 0) {
            return 1;
        }
        return formats(argc, argv, argv[2], argv[3], std::vector<fs::path>(argv + 4, argv + argc));
    }
    int runs = 5;
    // The engine's built-in CMYK profile, unless another is given.
    fs::path profile = VESK_BUILTIN_ICC;
    fs::path keep;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--runs") {
            runs = std::max(1, std::atoi(argv[i + 1]));
        } else if (option == "--profile") {
            profile = argv[i + 1];
        } else if (option == "--keep") {
            keep = argv[i + 1];
        }
    }
    if (VIPS_INIT(argv[0]) != 0) {
        std::fprintf(stderr, "libvips could not be started\n");
        return 1;
    }
    const fs::path folder = keep.empty()
                                ? fs::temp_directory_path() /
                                      ("vesk-proof-speed-benchmark-" + std::to_string(::getpid()))
                                : fs::absolute(keep);
    fs::create_directories(folder);
    try {
        const fs::path artwork = folder / "artwork.png";
        writeArtwork(artwork);

        vesk::engine::SoftProofJob job;
        job.artworkFile = artwork;
        job.artworkWidthPx = kWidth;
        job.artworkHeightPx = kHeight;
        job.placement.widthMM = 297;
        job.placement.heightMM = 198;
        job.white.chokeMM = 0.3;
        job.color.iccProfile = profile;
        vesk::engine::SoftProofProfiles profiles;
        const auto render = [&](vesk::engine::SoftProofPlane plane) {
            job.plane = plane;
            return vesk::engine::renderSoftProof(job, profiles);
        };
        // Once outside the rounds: the profiles are read and the transforms made.
        const vesk::engine::SoftProofImage image = render(vesk::engine::SoftProofPlane::color);
        if (!keep.empty()) {
            VipsImage* out = vips_image_new_from_memory(
                image.pixels.get(), std::size_t(image.width) * image.height * 4, image.width,
                image.height, 4, VIPS_FORMAT_UCHAR);
            vips_pngsave(out, (folder / "colour-plane.png").c_str(), nullptr);
            g_object_unref(out);
        }

        const std::string size = std::to_string(vesk::engine::kSoftProofMaxSide);
        const std::string thumbnail = (folder / "thumbnail.v").string();
        const std::string transformed = (folder / "transformed.v").string();
        std::vector<double> colour;
        std::vector<double> white;
        std::vector<double> tools;
        std::vector<double> colourCpu;
        std::vector<double> toolsCpu;
        long peak = 0;
        std::vector<double> roads;
        std::vector<double> roadStarts;
        std::vector<double> roadImports;
        std::vector<double> roadPlanes;
        std::vector<double> roadTools;
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        const auto toolsRun = [&] {  // cold: a process each
            const vesk::test::ChildRun scaled = vesk::test::runChild(
                {"vipsthumbnail", artwork.string(), "-s", size, "-o", thumbnail});
            const vesk::test::ChildRun separated =
                vesk::test::runChild({"vips", "icc_transform", thumbnail, transformed,
                                      profile.string(), "--input-profile", "srgb", "--intent",
                                      "perceptual", "--black-point-compensation"});
            return scaled.wall + separated.wall;
        };
        for (int i = 0; i < runs; ++i) {
            const fs::path roadFolder = folder / "road";
            fs::remove_all(roadFolder);
            const vesk::test::ChildRun taken =
                vesk::test::runChild({self, kRoadCommand, artwork.string(), roadFolder.string()});
            double start = 0;
            double import = 0;
            double plane = 0;
            if (std::sscanf(taken.output.c_str(), "%lf %lf %lf", &start, &import, &plane) != 3) {
                throw std::runtime_error("the road said nothing of its time");
            }
            roads.push_back(taken.wall);
            roadStarts.push_back(start);
            roadImports.push_back(import);
            roadPlanes.push_back(plane);
            roadTools.push_back(toolsRun());
            fs::remove_all(roadFolder);

            vesk::test::resetPeak();
            double cpu = cpuSeconds(RUSAGE_SELF);
            auto begin = Clock::now();
            (void)render(vesk::engine::SoftProofPlane::color);
            colour.push_back(seconds(Clock::now() - begin));
            colourCpu.push_back(cpuSeconds(RUSAGE_SELF) - cpu);
            peak = std::max(peak, vesk::test::peakKilobytes());
            cpu = cpuSeconds(RUSAGE_SELF);
            tools.push_back(libraryProof(artwork, profile));
            toolsCpu.push_back(cpuSeconds(RUSAGE_SELF) - cpu);
            begin = Clock::now();
            (void)render(vesk::engine::SoftProofPlane::white);
            white.push_back(seconds(Clock::now() - begin));
        }

        const double ours = median(colour);
        const double theirs = median(tools);
        std::printf("artwork %d x %d PNG -> planes %d x %d, %d paired rounds\n", kWidth, kHeight,
                    image.width, image.height, runs);
        std::printf("colour plane digest %016llx\n",
                    static_cast<unsigned long long>(digest(image)));
        std::printf(
            "engine colour plane                  median %.3f s, CPU %.3f s, peak %.0f MB\n", ours,
            median(colourCpu), peak / 1000.0);
        std::printf("engine white plane                   median %.3f s\n", median(white));
        std::printf(
            "libvips thumbnail + icc_transform    median %.3f s, CPU %.3f s (warm, in "
            "this process)\n",
            theirs, median(toolsCpu));
        std::printf("ratio engine colour / libvips        %.2f (CPU %.2f), warm against warm\n",
                    ours / theirs, median(colourCpu) / median(toolsCpu));
        double load[3] = {};
        getloadavg(load, 3);
        std::printf(
            "road, a process each: engine start + import + colour plane  median %.3f s "
            "(start %.3f, import %.3f, plane %.3f)\n",
            median(roads), median(roadStarts), median(roadImports), median(roadPlanes));
        std::printf("road, a process each: vipsthumbnail + vips icc_transform median %.3f s\n",
                    median(roadTools));
        std::printf("ratio road / vips                    %.2f (load %.2f), cold against cold\n",
                    median(roads) / median(roadTools), load[0]);

        // A row per format, each the same picture.
        std::vector<std::string> command{self, kFormatsCommand, (folder / "formats").string(),
                                         profile.string()};
        const char* names[] = {"PNG", "JPEG", "TIFF", "WebP"};
        for (const fs::path& file : {artwork, convertedTo(artwork, ".jpg"),
                                     convertedTo(artwork, ".tif"), convertedTo(artwork, ".webp")}) {
            command.push_back(file.string());
        }
        std::istringstream rows(vesk::test::runChild(command).output);
        std::printf("%-6s %8s %12s %13s %11s %9s %14s\n", "format", "import", "first proof",
                    "second proof", "white proof", "libvips", "second/libvips");
        double import = 0;
        double first = 0;
        double second = 0;
        double whitePlane = 0;
        double library = 0;
        for (const char* name : names) {
            if (!(rows >> import >> first >> second >> whitePlane >> library)) {
                throw std::runtime_error("the formats said nothing of their time");
            }
            std::printf("%-6s %7.3fs %11.3fs %12.3fs %10.3fs %8.3fs %14.2f\n", name, import, first,
                        second, whitePlane, library, second / library);
        }
        fs::remove_all(folder / "formats");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "proof_speed_benchmark: %s\n", error.what());
        return 1;
    }
    if (keep.empty()) {
        fs::remove_all(folder);
    }
    return 0;
}
