// SPDX-License-Identifier: LicenseRef-Vesk-Proprietary
// The soft proof's colour plane of a 6000 × 4000 RGBA PNG through a CMYK profile, beside
// `vipsthumbnail -s 2048` and `vips icc_transform` of the same file to the same size. Each runs
// as a process of its own (child_run.h), in paired rounds (engine, tools, engine, tools, ...):
// the engine's process starts the image library and renders the plane as the proof's renderer
// does (stoppable), so both sides pay their start. Prints the medians of wall and CPU time and
// of the whole processes' peaks, their ratios, the white plane's median and the colour plane's
// digest, so a change that must keep the proof's pixels can be checked. Never run by the tests;
// the numbers come from a release tree:
//   cmake --preset release -DVESK_BUILD_BENCHMARKS=ON
//   cmake --build build/release --target proof_speed_benchmark
//   build/release/tests/bin/proof_speed_benchmark [--runs N] [--profile FILE.icc] [--keep FOLDER]
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>
#include <vips/vips.h>

#include "a3_page.h"
#include "child_run.h"
#include "preview/soft_proof_imaging.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = vesk::test::a3::kArtworkWidth;
constexpr int kHeight = vesk::test::a3::kArtworkHeight;
constexpr const char* kRenderCommand = "--render";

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

// FNV-1a of a plane's pixels.
std::uint64_t digest(const vesk::engine::SoftProofImage& image) {
    std::uint64_t hash = 1469598103934665603ull;
    const std::size_t size = static_cast<std::size_t>(image.width) * image.height * 4;
    for (std::size_t i = 0; i < size; ++i) {
        hash = (hash ^ image.pixels.get()[i]) * 1099511628211ull;
    }
    return hash;
}

// The child's side: one plane of the artwork, as the proof's renderer makes it; writes the
// plane's digest, and the colour plane's pixels as a PNG into `keep` when it is given.
int renderOnly(const fs::path& artwork, const fs::path& profile, const std::string& plane,
               const fs::path& keep) {
    vesk::engine::SoftProofJob job;
    job.artworkFile = artwork;
    job.artworkWidthPx = kWidth;
    job.artworkHeightPx = kHeight;
    job.placement.widthMM = 297;
    job.placement.heightMM = 198;
    job.white.chokeMM = 0.3;
    job.color.iccProfile = profile;
    job.plane = plane == "white" ? vesk::engine::SoftProofPlane::white
                                 : vesk::engine::SoftProofPlane::color;
    const std::atomic<bool> stop{false};
    job.stop = &stop;
    vesk::engine::SoftProofProfiles profiles;
    const vesk::engine::SoftProofImage image = vesk::engine::renderSoftProof(job, profiles);
    if (!keep.empty()) {
        VipsImage* out = vips_image_new_from_memory(
            image.pixels.get(), std::size_t(image.width) * image.height * 4, image.width,
            image.height, 4, VIPS_FORMAT_UCHAR);
        vips_pngsave(out, (keep / ("proof-" + plane + ".png")).c_str(), nullptr);
        g_object_unref(out);
    }
    std::printf("%d %d %016llx\n", image.width, image.height,
                static_cast<unsigned long long>(digest(image)));
    return 0;
}

struct Runs {
    std::vector<double> wall, cpu, peak;
    void add(const vesk::test::ChildRun& run) {
        wall.push_back(run.wall);
        cpu.push_back(run.cpu);
        peak.push_back(run.peakMB);
    }
    void add(const vesk::test::ChildRun& first, const vesk::test::ChildRun& second) {
        wall.push_back(first.wall + second.wall);
        cpu.push_back(first.cpu + second.cpu);
        peak.push_back(std::max(first.peakMB, second.peakMB));
    }
};

void report(const char* what, const Runs& runs) {
    using vesk::test::median;
    std::printf("%-36s median %.3f s, CPU %.3f s, peak %.0f MB\n", what, median(runs.wall),
                median(runs.cpu), median(runs.peak));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], kRenderCommand) == 0) {
        try {
            return renderOnly(argv[2], argv[3], argv[4], argv[5]);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "proof: %s\n", error.what());
            return 1;
        }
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
            profile = fs::absolute(argv[i + 1]);
        } else if (option == "--keep") {
            keep = fs::absolute(argv[i + 1]);
        }
    }
    const fs::path folder = keep.empty()
                                ? fs::temp_directory_path() /
                                      ("vesk-proof-speed-benchmark-" + std::to_string(::getpid()))
                                : keep;
    fs::create_directories(folder);
    try {
        const fs::path artwork = folder / "artwork.png";
        // Drawn in a process of its own, so this one stays smaller than every process it
        // measures.
        if (!vesk::test::runForked([&] {
                if (VIPS_INIT(argv[0]) != 0) {
                    return false;
                }
                writeArtwork(artwork);
                return true;
            })) {
            throw std::runtime_error("the artwork could not be written");
        }
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        const auto engine = [&](const char* plane, const fs::path& into) {
            return vesk::test::runChild(
                {self, kRenderCommand, artwork.string(), profile.string(), plane, into.string()});
        };
        const std::string size = std::to_string(vesk::engine::kSoftProofMaxSide);
        const std::string thumbnail = (folder / "thumbnail.v").string();
        const std::string transformed = (folder / "transformed.v").string();
        double loadBefore[3] = {};
        getloadavg(loadBefore, 3);
        Runs colour;
        Runs white;
        Runs tools;
        std::vector<double> timeRatios;
        std::string first;
        for (int i = 0; i < runs; ++i) {
            const vesk::test::ChildRun plane = engine("color", i == 0 ? keep : fs::path());
            if (i == 0) {
                first = plane.output;
            } else if (plane.output != first) {
                throw std::runtime_error("a round rendered other pixels than the first");
            }
            colour.add(plane);
            const vesk::test::ChildRun scaled = vesk::test::runChild(
                {"vipsthumbnail", artwork.string(), "-s", size, "-o", thumbnail});
            const vesk::test::ChildRun separated =
                vesk::test::runChild({"vips", "icc_transform", thumbnail, transformed,
                                      profile.string(), "--input-profile", "srgb", "--intent",
                                      "perceptual", "--black-point-compensation"});
            tools.add(scaled, separated);
            timeRatios.push_back(plane.wall / tools.wall.back());
            white.add(engine("white", fs::path()));
            std::printf(
                "round %d: engine colour %.2f s, peak %.0f MB; tools %.2f s, peak %.0f MB; "
                "ratio %.2f\n",
                i + 1, plane.wall, plane.peakMB, tools.wall.back(), tools.peak.back(),
                timeRatios.back());
        }
        double loadAfter[3] = {};
        getloadavg(loadAfter, 3);
        using vesk::test::median;
        int width = 0;
        int height = 0;
        char hash[17] = {};
        std::sscanf(first.c_str(), "%d %d %16s", &width, &height, hash);
        const auto [fastest, slowest] = std::minmax_element(timeRatios.begin(), timeRatios.end());
        std::printf(
            "artwork %d x %d RGBA PNG -> planes %d x %d, %d paired rounds, each a process, "
            "load %.2f before, %.2f after\n",
            kWidth, kHeight, width, height, runs, loadBefore[0], loadAfter[0]);
        std::printf("colour plane digest %s\n", hash);
        report("engine colour plane", colour);
        report("engine white plane", white);
        report("vipsthumbnail + vips icc_transform", tools);
        std::printf(
            "ratio engine colour / vips           %.2f (rounds %.2f to %.2f; CPU %.2f, "
            "peak %.2f)\n",
            median(colour.wall) / median(tools.wall), *fastest, *slowest,
            median(colour.cpu) / median(tools.cpu), median(colour.peak) / median(tools.peak));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "proof_speed_benchmark: %s\n", error.what());
        return 1;
    }
    if (keep.empty()) {
        fs::remove_all(folder);
    }
    return 0;
}
