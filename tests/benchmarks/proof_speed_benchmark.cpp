// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The soft proof's colour plane of a 6000 × 4000 PNG through a CMYK profile, beside
// `vipsthumbnail -s 2048` and `vips icc_transform` of the same file to the same size, in one run
// of paired rounds (engine, tools, engine, tools, ...): both medians, their ratio, the white
// plane's median and the colour plane's digest, so a change that must keep the proof's pixels
// can be checked. Each round also takes the operator's whole road in a process of its own: the
// built engine library started, the PNG imported and its colour plane rendered (VESK_ENGINE_LIBRARY
// names another engine library, for before and after), against the same tools.
// Never run by the tests; the numbers come from a release tree:
//   cmake --preset release -DVESK_BUILD_BENCHMARKS=ON
//   cmake --build build/release --target proof_speed_benchmark
//   build/release/tests/bin/proof_speed_benchmark [--runs N] [--profile FILE.icc] [--keep FOLDER]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
        const auto toolsRun = [&] {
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
            cpu = cpuSeconds(RUSAGE_CHILDREN);
            begin = Clock::now();
            toolsRun();
            tools.push_back(seconds(Clock::now() - begin));
            toolsCpu.push_back(cpuSeconds(RUSAGE_CHILDREN) - cpu);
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
        std::printf("vipsthumbnail + vips icc_transform   median %.3f s, CPU %.3f s\n", theirs,
                    median(toolsCpu));
        std::printf("ratio engine colour / vips           %.2f (CPU %.2f)\n", ours / theirs,
                    median(colourCpu) / median(toolsCpu));
        double load[3] = {};
        getloadavg(load, 3);
        std::printf(
            "road, a process each: engine start + import + colour plane  median %.3f s "
            "(start %.3f, import %.3f, plane %.3f)\n",
            median(roads), median(roadStarts), median(roadImports), median(roadPlanes));
        std::printf("road, a process each: vipsthumbnail + vips icc_transform median %.3f s\n",
                    median(roadTools));
        std::printf("ratio road / vips                    %.2f (load %.2f)\n",
                    median(roads) / median(roadTools), load[0]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "proof_speed_benchmark: %s\n", error.what());
        return 1;
    }
    if (keep.empty()) {
        fs::remove_all(folder);
    }
    return 0;
}
